"""score, check and report against the command on the same data."""

import dataclasses
import json
import math

import numpy as np
import pytest

import tintwarden

STATUS = ["#ef4444", "#22c55e"]  # red and green of a status palette: weak for deutans
CONFUSED = ["#d62728", "#2ca02c", "#ff7f0e"]
TEN = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"]


def plain(value):
    """A Score as the JSON's nested dicts and lists."""
    if dataclasses.is_dataclass(value):
        return {f.name: plain(getattr(value, f.name)) for f in dataclasses.fields(value)}
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return value


def assert_matches(ours, theirs, where="score"):
    """ours unrounded, theirs as the JSON rounds it (at most 2 decimals away)."""
    if isinstance(theirs, dict):
        assert sorted(ours) == sorted(theirs), where
        for key in theirs:
            assert_matches(ours[key], theirs[key], f"{where}.{key}")
    elif isinstance(theirs, list):
        assert len(ours) == len(theirs), where
        for i, (a, b) in enumerate(zip(ours, theirs)):
            assert_matches(a, b, f"{where}[{i}]")
    elif isinstance(theirs, float):
        assert isinstance(ours, float) and math.isclose(ours, theirs, abs_tol=0.005 + 1e-9), (where, ours, theirs)
    else:
        assert ours == theirs, where


def command_json(command, *args):
    result = json.loads(command("score", "--json", *args).stdout)
    assert result.pop("version") == 2
    return result


@pytest.fixture(scope="module")
def sample_png(command, tmp_path_factory):
    path = tmp_path_factory.mktemp("score") / "sample.png"
    command("sample", path)
    return path


@pytest.mark.parametrize("colors", [STATUS, CONFUSED, TEN])
@pytest.mark.parametrize("settings", [{}, {"severity": 0.7, "model": "brettel", "weak": 12, "min_gain": 0.3}])
def test_score_of_colours_is_the_commands(command, colors, settings):
    options = [w for k, v in settings.items() for w in (f"--{k.replace('_', '-')}", str(v))]
    expected = command_json(command, "--colors", " ".join(colors), *options)
    assert_matches(plain(tintwarden.score(colors, **settings)), expected)


def test_score_of_an_image_file_and_its_pixels(command, sample_png):
    from PIL import Image

    expected = command_json(command, sample_png, "--min-share", "0.01")
    assert_matches(plain(tintwarden.score(sample_png, min_share=0.01)), expected)
    assert_matches(plain(tintwarden.score(str(sample_png), min_share=0.01)), expected)
    rgb = np.asarray(Image.open(sample_png).convert("RGB"))
    rgba16 = np.dstack([rgb, np.full(rgb.shape[:2], 255, np.uint8)]).astype(np.uint16) * 257
    for pixels in (rgb, rgba16):
        scored = plain(tintwarden.score(pixels, min_share=0.01))
        assert scored.pop("input") == "array"
        assert_matches(scored, {k: v for k, v in expected.items() if k != "input"})
    assert all(c.share is not None for c in tintwarden.score(rgb).colors)


def test_status_palette_is_weak_for_deutans_and_gains_are_undefined_elsewhere():
    scored = tintwarden.score(STATUS)
    deutan = scored.viewers["deutan"]
    assert (deutan.confused_pairs, deutan.weak_pairs) == (0, 1)
    assert deutan.pairs[0].band == "weak" and deutan.pairs[0].after["daltonize"].band == "clear"
    # Nothing is confused or weak for protans or tritans: no gain to speak of.
    assert all(f.viewers["protan"].gain is None and f.viewers["tritan"].gain is None for f in scored.filters)
    assert scored.reference.viewers["protan"].gain is None
    assert scored.viewers["protan"].recommendation == tintwarden.scoring.Recommendation(None, "nothing is confused or weak")
    assert [c.share for c in scored.colors] == [None, None]


@pytest.mark.parametrize("colors", [STATUS, CONFUSED, TEN])
@pytest.mark.parametrize("fail_on", ["confused", "weak"])
def test_check_is_true_exactly_when_the_command_passes(command, colors, fail_on):
    result = command("check", "--colors", " ".join(colors), "--fail-on", fail_on, check=False)
    checked = tintwarden.check(colors, fail_on=fail_on)
    assert result.returncode in (0, 3)
    assert bool(checked) == (result.returncode == 0)
    listed = [line.split()[:2] for line in result.stdout.splitlines() if line.startswith("  #")]
    assert [[p.a, p.b] for _, p in checked] == listed
    assert len(checked) == len(checked.confused) + len(checked.weak)


def test_check_of_the_status_palette_both_ways():
    assert tintwarden.check(STATUS)
    assert not tintwarden.check(STATUS, fail_on="weak")
    assert [(viewer, pair.band) for viewer, pair in tintwarden.check(STATUS)] == [("deutan", "weak")]
    with pytest.raises(ValueError, match="fail_on takes confused or weak"):
        tintwarden.check(STATUS, fail_on="merged")


def test_errors_are_the_commands(command, tmp_path):
    with pytest.raises(ValueError, match=r"colour 2: 'zz' is not a colour"):
        tintwarden.score(["#ef4444", "zz"])
    with pytest.raises(ValueError, match=r"^--severity takes a number from 0 to 1, not '2'$"):
        tintwarden.score(STATUS, severity=2)
    with pytest.raises(ValueError, match=r"^--confused 20 is above --distinct 10$"):
        tintwarden.score(STATUS, confused=20)
    missing = tmp_path / "missing.png"
    expected = command("score", missing, check=False).stderr.strip()
    with pytest.raises(ValueError) as raised:
        tintwarden.score(missing)
    assert str(raised.value) == expected
    with pytest.raises(ValueError, match="pixels must have the shape"):
        tintwarden.score(np.zeros((4, 4, 2), np.uint8))


def test_report_writes_the_page(command, sample_png, tmp_path):
    for source in (STATUS, sample_png):
        page = tmp_path / "page.html"
        assert tintwarden.report(source, page) == str(page)
        assert page.read_text().startswith("<!DOCTYPE html>")
    with pytest.raises(TypeError, match="not an array of pixels"):
        tintwarden.report(np.zeros((4, 4, 3), np.uint8), tmp_path / "array.html")
    with pytest.raises(ValueError, match="no-such-folder"):
        tintwarden.report(STATUS, tmp_path / "no-such-folder" / "page.html")
    assert not (tmp_path / "array.html").exists()
