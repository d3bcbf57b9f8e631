"""The extension module, built by the project's CMake build (python/CMakeLists.txt)
with the library bundled beside it, for the Python that runs this."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent.parent


def version() -> str:
    header = (ROOT / "include" / "tintwarden.h").read_text()
    return re.search(r'#define TINTWARDEN_VERSION_STRING "([^"]+)"', header).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        build = Path(self.build_temp).resolve() / "cmake"
        subprocess.run(
            [
                "cmake", "-S", str(ROOT), "-B", str(build),
                "-DCMAKE_BUILD_TYPE=Release",
                f"-DPython_EXECUTABLE={sys.executable}",
                "-DTINTWARDEN_BUILD_PYTHON=ON",
                "-DTINTWARDEN_PYTHON_BUNDLE_LIBRARY=ON",
                "-DTINTWARDEN_BUILD_TESTS=OFF",
                "-DTINTWARDEN_BUILD_EXAMPLES=OFF",
                "-DTINTWARDEN_INSTALL=OFF",
            ],
            check=True,
        )
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 6)))
        subprocess.run(["cmake", "--build", str(build), "--target", "tintwarden_python", "-j", jobs], check=True)
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        built = next((build / "python" / "tintwarden").glob("_tintwarden*.so"))
        shutil.copyfile(built, target)
        # The module finds the library beside it (its run-time path is $ORIGIN).
        library = build / "src" / "libtintwarden.so.0"
        shutil.copyfile(library.resolve(), target.parent / library.name)


setup(
    version=version(),
    ext_modules=[Extension("tintwarden._tintwarden", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
