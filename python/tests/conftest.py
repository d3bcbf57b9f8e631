"""Shared fixtures: the command's binary (the tests' reference) and a grid of colours."""

import os
import subprocess

import numpy as np
import pytest


@pytest.fixture(scope="session")
def command():
    """Runs the built tintwarden binary; returns its CompletedProcess."""
    binary = os.environ.get("TINTWARDEN_COMMAND")
    if not binary:
        pytest.skip("TINTWARDEN_COMMAND names no tintwarden binary to compare with")

    def run(*args, check=True):
        return subprocess.run([binary, *map(str, args)], capture_output=True, text=True, check=check)

    return run


@pytest.fixture(scope="session")
def grid():
    """(N, 3) uint8 colours: a lattice through the RGB cube with the values around each rule's edges."""
    values = sorted(set(range(0, 256, 15)) | {1, 2, 127, 128, 129, 253, 254})
    r, g, b = np.meshgrid(values, values, values, indexing="ij")
    return np.stack([r.ravel(), g.ravel(), b.ravel()], axis=1).astype(np.uint8)
