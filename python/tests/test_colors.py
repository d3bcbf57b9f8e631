"""Colours in every form Python code holds them, and the words that are none."""

import numpy as np
import pytest

import tintwarden

ORANGE = [255, 136, 0]


@pytest.mark.parametrize(
    "colors",
    [
        "#ff8800",
        "#f80",
        "ff8800",
        "rgb(255, 136, 0)",
        "255,136,0",
        ["#FF8800"],
        [(255, 136, 0)],
        [(1.0, 136 / 255, 0.0)],
        [(1.0, 136 / 255, 0.0, 0.5)],
        [np.array([255, 136, 0], np.uint8)],
        np.array([[255, 136, 0]]),
        np.array([[1.0, 136 / 255, 0.0, 1.0]]),
    ],
)
def test_every_form_of_one_colour(colors):
    np.testing.assert_array_equal(tintwarden.to_rgb8(colors), [ORANGE])


def test_lines_and_lists():
    rgb = tintwarden.to_rgb8("#e69f00, #56b4e9 0,158,115\trebeccapurple")
    np.testing.assert_array_equal(rgb, [[230, 159, 0], [86, 180, 233], [0, 158, 115], [102, 51, 153]])
    assert tintwarden.to_rgb8([]).shape == (0, 3)


def test_css_names_are_those_of_css4():
    matplotlib_colors = pytest.importorskip("matplotlib.colors")
    names = sorted(matplotlib_colors.CSS4_COLORS)
    assert tintwarden.to_hex(tintwarden.to_rgb8(names)) == [matplotlib_colors.CSS4_COLORS[n].lower() for n in names]
    assert tintwarden.to_hex(tintwarden.to_rgb8(["Teal", "GREY"])) == ["#008080", "#808080"]


def test_matplotlib_colormaps_and_cycles():
    matplotlib = pytest.importorskip("matplotlib")
    import matplotlib.colors as mcolors

    listed = matplotlib.colormaps["tab10"]
    assert tintwarden.to_hex(tintwarden.to_rgb8(listed)) == [mcolors.to_hex(c) for c in listed.colors]
    smooth = matplotlib.colormaps["coolwarm"]
    rgb = tintwarden.to_rgb8(smooth)
    assert rgb.shape == (smooth.N, 3)
    assert tintwarden.to_hex(rgb[[0, -1]]) == [mcolors.to_hex(smooth(0.0)), mcolors.to_hex(smooth(1.0))]
    cycle = matplotlib.rcParamsDefault["axes.prop_cycle"]
    assert tintwarden.to_hex(tintwarden.to_rgb8(cycle)) == cycle.by_key()["color"]
    assert tintwarden.to_hex(tintwarden.to_rgb8(["C1", "tab:green"])) == ["#ff7f0e", "#2ca02c"]
    assert len(tintwarden.simulate(cycle, "deutan")) == len(cycle)


@pytest.mark.parametrize(
    "colors, error, message",
    [
        ("zz", ValueError, "colour 1: 'zz' is not a colour"),
        ("#ff0000 #12345", ValueError, "colour 2: '#12345' is not a colour"),
        ("300,0,0", ValueError, "not an 8-bit colour"),
        ("", ValueError, "no colours"),
        (["#ff0000 #00ff00"], ValueError, "is not a colour"),
        ([(256, 0, 0)], ValueError, "0 to 255"),
        ([(-1, 0, 0)], ValueError, "0 to 255"),
        ([(1.5, 0.0, 0.0)], ValueError, "0 to 1"),
        ([(1, 2)], ValueError, "3 numbers"),
        ([(True, 0, 0)], ValueError, "3 numbers"),
        ([("a", "b", "c")], ValueError, "3 numbers"),
        (np.array([[256, 0, 0]]), ValueError, "0 to 255"),
        (np.array([[np.nan, 0, 0]]), ValueError, "0 to 1"),
        (np.array([["a", "b", "c"]]), TypeError, "integers or floats"),
        (np.zeros((2, 5)), ValueError, r"\(N, 3\)"),
        (7, TypeError, "not int"),
    ],
)
def test_what_is_not_a_colour(colors, error, message):
    with pytest.raises(error, match=message):
        tintwarden.to_rgb8(colors)


def test_colour_lists_come_back_as_hex():
    assert tintwarden.recolor(["#ff8000", "teal"], "desaturate-red") == ["#008000", "#008080"]
    assert tintwarden.recolor(np.array([[255, 128, 0]]), 4, strength=0.5) == ["#808000"]
    assert tintwarden.simulate(["#808080"], "tritan") == ["#808080"]
