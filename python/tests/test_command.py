"""python3 -m tintwarden is the command: the same output, messages and exit statuses."""

import subprocess
import sys

import pytest


@pytest.mark.parametrize(
    "args",
    [["--version"], ["color", "4", "#ff8000", "teal"], ["color", "4", "zz"], ["color", "purple", "#fff"], ["filters"], []],
)
def test_module_runs_the_command(command, args):
    expected = command(*args, check=False)
    module = subprocess.run([sys.executable, "-m", "tintwarden", *args], capture_output=True, text=True)
    assert (module.returncode, module.stdout, module.stderr) == (expected.returncode, expected.stdout, expected.stderr)


def test_module_writes_files(command, tmp_path):
    command("sample", tmp_path / "sample.png")
    module = subprocess.run(
        [sys.executable, "-m", "tintwarden", "image", "4", tmp_path / "sample.png", tmp_path / "module.png"]
    )
    command("image", 4, tmp_path / "sample.png", tmp_path / "binary.png")
    assert module.returncode == 0
    assert (tmp_path / "module.png").read_bytes() == (tmp_path / "binary.png").read_bytes()
