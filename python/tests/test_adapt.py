"""adapt() against the command on the same palettes, and its errors."""

import json

import pytest

import tintwarden

STATUS = ["#ef4444", "#22c55e"]  # weak for deutans


@pytest.mark.parametrize("viewer, settings, options", [
    ("deutan", {}, []),
    ("all", {"severity": 0.6, "model": "brettel"}, ["--severity", "0.6", "--model", "brettel"]),
    ("protan", {"strength": 0.5}, ["--strength", "0.5"]),
])
def test_adapt_is_the_commands(command, viewer, settings, options):
    colors = [*STATUS, "#f59e0b", "#3b82f6", "#777777"]
    expected = json.loads(command("adapt", viewer, "--json", "--colors", ",".join(colors), *options).stdout)
    adapted = tintwarden.adapt(colors, viewer, **settings)
    assert [tuple(c) for c in adapted] == [(c["before"], c["after"], c["delta_e"]) for c in expected["colors"]]
    assert adapted[-1].after == "#777777"  # a grey stays


def test_adapt_writes_the_cube(command, tmp_path):
    ours, theirs = tmp_path / "ours.cube", tmp_path / "theirs.cube"
    tintwarden.adapt(["red", "green"], "deutan", cube=ours, cube_size=9)
    command("adapt", "deutan", "--colors", "red,green", "--cube", theirs, "--cube-size", 9)
    assert ours.read_bytes() == theirs.read_bytes()
    assert b"LUT_3D_SIZE 9\n" in ours.read_bytes()


@pytest.mark.parametrize("viewer, settings, message", [
    ("martian", {}, "unknown viewer 'martian'"),
    ("deutan", {"severity": 2}, "--severity"),
    ("deutan", {"cube": "/nonexistent/map.cube"}, "/nonexistent/map.cube: cannot create"),
])
def test_adapt_errors_name_what_failed(viewer, settings, message):
    with pytest.raises(ValueError, match=message):
        tintwarden.adapt(STATUS, viewer, **settings)
