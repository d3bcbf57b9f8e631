"""tintwarden: recolours colours and images so that viewers with deficient
colour vision tell them apart, and shows how such viewers see them.

Images are numpy arrays of shape (height, width, 3) or (height, width, 4),
uint8 or uint16, C-contiguous; they are handed to the native library where
they lie, without a copy and without the GIL.  Colours are anything
to_rgb8() reads: colour words, (r, g, b) tuples, (N, 3) arrays and
matplotlib's colormaps and property cycles.

    >>> import tintwarden
    >>> tintwarden.recolor(["#ff8000", "teal"], "desaturate-red")
    ['#008000', '#008080']

score(), check() and report() score colours or an image as the command's
score, check and report do (tintwarden.scoring holds their result types);
adapt() recolours a palette by a colour map made for it, as the command's
adapt --colors does.

tintwarden.batch runs the command over many files on a dask cluster;
``python3 -m tintwarden`` runs the command itself.
"""

from __future__ import annotations

import numbers
from typing import Any, NamedTuple

import numpy as np

from . import _tintwarden
from ._colors import to_hex, to_rgb8
from .adaptation import AdaptedColor, adapt
from .scoring import Check, Score, check, report, score

__version__: str = _tintwarden.__version__

__all__ = [
    "FILTERS", "Filter", "VIEWERS", "AdaptedColor", "Check", "Score", "adapt", "check", "filter_code", "recolor",
    "report", "score", "simulate", "to_hex", "to_rgb8",
]


class Filter(NamedTuple):
    """One of the library's filters: its code, its name and what it does."""

    code: int
    name: str
    summary: str


FILTERS: tuple[Filter, ...] = tuple(Filter(*entry) for entry in _tintwarden.filter_names())
"""The filters, by code (0, none, to 8)."""

VIEWERS: tuple[str, ...] = ("protan", "deutan", "tritan")
"""The viewers simulate() knows: red, green or blue cones missing or shifted."""


def filter_code(filter: int | str) -> int:
    """The code of a filter given by name ('desaturate-red') or code (4)."""
    if isinstance(filter, numbers.Integral) and not isinstance(filter, bool):
        if 0 <= filter < len(FILTERS):
            return int(filter)
    elif isinstance(filter, str):
        code = _tintwarden.parse_filter(filter)
        if code is not None:
            return code
    raise ValueError(f"unknown filter {filter!r} (0 to 8, or one of the names in tintwarden.FILTERS)")


def _is_image(data: Any) -> bool:
    # A 2-D array is a list of colours; any other array is taken as pixels
    # and judged as such.
    return isinstance(data, np.ndarray) and data.ndim != 2


def _colors_only(out: Any, layout: Any) -> None:
    if out is not None or layout is not None:
        raise TypeError("out and layout apply to images, not to lists of colours")


def recolor(
    image: Any,
    filter: int | str,
    *,
    strength: float = 1.0,
    out: np.ndarray | None = None,
    layout: str | None = None,
) -> Any:
    """Recolours an image or a list of colours through one filter.

    image: a C-contiguous uint8 or uint16 array of shape (height, width, 3)
    or (height, width, 4), or colours as to_rgb8() reads them.  filter: a
    name from FILTERS or its code.  strength: from 0 (the original) to 1
    (the filter's result, the default); between them each sample becomes
    original + strength * (filtered - original), rounded.

    For an image, layout says the order of its channels: RGB or RGBA (the
    default, by the number of channels), or for uint8 BGR, BGRA or ARGB.
    The result goes to a new array, or to out: out=image recolours in place,
    another array must have the image's shape and type.  Returns the array
    written.  Alpha keeps its value.  A strided view, a non-native byte
    order or another dtype raises TypeError or ValueError; nothing is copied
    behind your back.

    For colours, returns the recoloured colours as '#rrggbb' strings.
    """
    code = filter_code(filter)
    if _is_image(image):
        return _tintwarden.recolor_pixels(image, code, float(strength), out, layout)
    _colors_only(out, layout)
    rgb = to_rgb8(image)
    return to_hex(_tintwarden.recolor_pixels(rgb.reshape(-1, 1, 3), code, float(strength), None, None).reshape(-1, 3))


def simulate(
    image_or_colors: Any,
    viewer: str,
    *,
    severity: float = 1.0,
    model: str = "machado",
    out: np.ndarray | None = None,
) -> Any:
    """Shows an image or a list of colours as a viewer with deficient colour vision sees them.

    viewer: protan, deutan or tritan (or protanopia, deuteranopia,
    tritanopia).  severity: from 0 (normal vision) to 1 (the cones missing,
    the default).  model: machado (Machado, Oliveira & Fernandes 2009, the
    default) or brettel (Vienot 1999 for protan and deutan, Brettel 1997 for
    tritan).  The sRGB values are decoded, simulated in linear light,
    clamped and encoded, rounded to the nearest value.

    An image is an RGB or RGBA array as for recolor(); the result goes to a
    new array or to out (out=image works in place) and is returned.  Alpha
    keeps its value.  Colours come back as '#rrggbb' strings.
    """
    if _is_image(image_or_colors):
        return _tintwarden.simulate_pixels(image_or_colors, viewer, model, float(severity), out)
    _colors_only(out, None)
    rgb = to_rgb8(image_or_colors)
    simulated = _tintwarden.simulate_pixels(rgb.reshape(-1, 1, 3), viewer, model, float(severity), None)
    return to_hex(simulated.reshape(-1, 3))
