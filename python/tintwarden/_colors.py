"""Colours as Python holds them, read into an (N, 3) array of 8-bit sRGB."""

from __future__ import annotations

import numbers
import sys
from typing import Any

import numpy as np

from . import _tintwarden

_FORMS = "#rrggbb, #rgb, a CSS name, r,g,b or rgb(r, g, b)"


def _from_word(word: str, where: str) -> tuple[int, int, int]:
    # The command's reader, CSS names included.
    channels = _tintwarden.parse_color(word.strip())
    if channels is None:
        matplotlib_rgb = _matplotlib_rgb(word)
        if matplotlib_rgb is None:
            raise ValueError(f"{where}'{word}' is not a colour ({_FORMS})")
        return matplotlib_rgb
    if max(channels) > 255:
        raise ValueError(f"{where}'{word}' is not an 8-bit colour (0 to 255 a channel)")
    return channels


def _matplotlib_rgb(word: str) -> tuple[int, int, int] | None:
    """What matplotlib makes of a colour word ('C0', 'tab:blue', '0.5'), when it is installed."""
    try:
        import matplotlib.colors
    except ImportError:
        return None
    try:
        rgb = matplotlib.colors.to_rgb(word)
    except ValueError:
        return None
    return tuple(int(round(v * 255)) for v in rgb)  # type: ignore[return-value]


def _from_numbers(values: Any, where: str) -> tuple[int, int, int]:
    """A tuple of 3 (or, with alpha ignored, 4) ints from 0 to 255 or floats from 0 to 1."""
    items = list(values)
    if len(items) not in (3, 4) or not all(isinstance(v, numbers.Real) and not isinstance(v, bool) for v in items):
        raise ValueError(f"{where}{values!r} is not a colour: a colour tuple holds 3 numbers (a 4th, alpha, is ignored)")
    rgb = items[:3]
    if all(isinstance(v, numbers.Integral) for v in rgb):
        if not all(0 <= v <= 255 for v in rgb):
            raise ValueError(f"{where}{values!r}: integer channels run from 0 to 255")
        return tuple(int(v) for v in rgb)  # type: ignore[return-value]
    if not all(0.0 <= v <= 1.0 for v in rgb):
        raise ValueError(f"{where}{values!r}: fractional channels run from 0 to 1")
    return tuple(int(round(float(v) * 255)) for v in rgb)  # type: ignore[return-value]


def _from_array(array: np.ndarray) -> np.ndarray:
    if array.ndim != 2 or array.shape[1] not in (3, 4):
        raise ValueError(
            f"a colour array must have the shape (N, 3) or (N, 4), an image (height, width, 3 or 4); not {array.shape}"
        )
    rgb = array[:, :3]
    if array.dtype.kind in "ui":
        if rgb.size and (rgb.min() < 0 or rgb.max() > 255):
            raise ValueError("integer colour arrays hold 0 to 255 a channel")
        return rgb.astype(np.uint8)
    if array.dtype.kind == "f":
        if rgb.size and not (np.all(rgb >= 0.0) and np.all(rgb <= 1.0)):
            raise ValueError("fractional colour arrays hold 0 to 1 a channel")
        return np.rint(rgb * 255).astype(np.uint8)
    raise TypeError(f"a colour array must hold integers or floats, not {array.dtype}")


def _matplotlib_colors(colors: Any) -> Any:
    """A matplotlib Colormap or property cycle as the colours it holds; anything else as it is."""
    mpl_colors = sys.modules.get("matplotlib.colors")
    if mpl_colors is not None and isinstance(colors, mpl_colors.Colormap):
        if isinstance(colors, mpl_colors.ListedColormap):
            return colors.colors
        return colors(np.linspace(0.0, 1.0, colors.N))
    cycler = sys.modules.get("cycler")
    if cycler is not None and isinstance(colors, cycler.Cycler):
        by_key = colors.by_key()
        if "color" not in by_key:
            raise ValueError("the property cycle has no 'color' entry")
        return by_key["color"]
    return colors


def to_rgb8(colors: Any) -> np.ndarray:
    """Reads colours into an (N, 3) uint8 array.

    colors is a line of colour words ("#e69f00, #56b4e9"), a sequence whose
    items are colour words or (r, g, b) tuples (ints 0 to 255, or floats 0
    to 1), an (N, 3) or (N, 4) array of either kind (alpha is ignored), or,
    when matplotlib is installed, a Colormap, a ListedColormap or a property
    cycle such as plt.rcParams["axes.prop_cycle"].  A colour word is #rrggbb,
    #rgb, rrggbb, r,g,b, rgb(r, g, b), a CSS name, or any colour matplotlib
    reads ('C0', 'tab:blue').  Raises ValueError naming the first colour
    that is none.
    """
    colors = _matplotlib_colors(colors)
    if isinstance(colors, np.ndarray):
        return _from_array(colors)
    if isinstance(colors, str):
        words = _tintwarden.split_color_words(colors)
        if not words:
            raise ValueError(f"no colours in '{colors}'")
        return np.array([_from_word(w, f"colour {i + 1}: ") for i, w in enumerate(words)], dtype=np.uint8)
    try:
        items = list(colors)
    except TypeError:
        raise TypeError(f"colours must be a string, a sequence of colours or an array, not {type(colors).__name__}") from None
    rgb = []
    for i, item in enumerate(items):
        where = f"colour {i + 1}: "
        rgb.append(_from_word(item, where) if isinstance(item, str) else _from_numbers(item, where))
    return np.array(rgb, dtype=np.uint8).reshape(len(rgb), 3)


def to_hex(rgb: np.ndarray) -> list[str]:
    """#rrggbb for each row of an (N, 3) uint8 array."""
    return [f"#{r:02x}{g:02x}{b:02x}" for r, g, b in rgb.tolist()]
