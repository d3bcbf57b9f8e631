"""python3 -m tintwarden: the tintwarden command, run in this process
through the command's own core, so that scripts need no binary on the PATH
and get the same commands, options, messages and exit statuses."""

import os
import sys

from . import _tintwarden


def main() -> int:
    sys.stdout.flush()
    sys.stderr.flush()
    return _tintwarden.run_main([os.fsencode(arg) for arg in sys.argv[1:]])


if __name__ == "__main__":
    sys.exit(main())
