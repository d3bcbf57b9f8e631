"""Scores, palette checks and report pages, as ``tintwarden score``,
``check`` and ``report`` make them.

score() returns a Score with the content of ``tintwarden score --json``
(version 2), its fields named as the JSON's keys, the measures unrounded.
check() returns the pairs that viewers find confused or weak; report()
writes the command's HTML page.
"""

from __future__ import annotations

import os
import warnings
from collections.abc import Iterator
from dataclasses import dataclass, field
from typing import Any, NamedTuple

import numpy as np

from . import _tintwarden
from ._colors import to_hex, to_rgb8

__all__ = [
    "AdaptationGain", "AdaptationScore", "Check", "CheckedPair", "ColorMove", "FilterGain", "FilterScore", "Pair",
    "PairAfter", "PaletteColor", "Recommendation", "ReferenceGain", "ReferenceScore", "Score", "ViewerScore", "check",
    "report", "score",
]


@dataclass(frozen=True)
class PaletteColor:
    """One significant colour; share is its part (0 to 1) of an image's pixels, None for a listed colour."""

    color: str
    share: float | None


@dataclass(frozen=True)
class PairAfter:
    """A pair as a viewer sees it after a filter: its band and the simulated CIEDE2000."""

    band: str
    simulated: float


@dataclass(frozen=True)
class Pair:
    """Two colours distinct in normal vision that a viewer finds confused or weak.

    normal and simulated are their CIEDE2000 in normal vision and as the
    viewer sees them; band is 'confused' or 'weak'; after holds the pair
    after every filter and the daltonize reference, by name; resolved_by
    the filters after which it is clear.
    """

    a: str
    b: str
    normal: float
    simulated: float
    band: str
    resolved_by: tuple[str, ...]
    after: dict[str, PairAfter]


@dataclass(frozen=True)
class FilterGain:
    """What a filter does for one viewer.

    gain: of what the viewer finds confused (weight 1) or weak (1/2), the
    part made clear, below 0 when it does more harm than good; None when
    nothing is confused or weak.  anomalous_gain the same at the anomalous
    severity; improved and worsened count the pairs whose band it changes.
    """

    gain: float | None
    anomalous_gain: float | None
    improved: int
    worsened: int


@dataclass(frozen=True)
class FilterScore:
    """A filter: cost (its mean CIEDE2000 move in normal vision), pairs merged for normal vision, and each viewer's gain."""

    name: str
    code: int
    cost: float
    merged: int
    viewers: dict[str, FilterGain]


@dataclass(frozen=True)
class ReferenceGain(FilterGain):
    """The daltonize reference for one viewer, made for that viewer: its own cost and merged pairs."""

    cost: float = 0.0
    merged: int = 0


@dataclass(frozen=True)
class ReferenceScore:
    """Daltonization as a reference, scored like a filter and never recommended."""

    name: str
    viewers: dict[str, ReferenceGain]


@dataclass(frozen=True)
class ColorMove:
    """A palette colour before and after the adaptation."""

    before: str
    after: str


@dataclass(frozen=True)
class AdaptationGain(ReferenceGain):
    """The adaptation made for one viewer: scored like a filter, whether it is recommended in place of any filter
    and why, and the palette it makes."""

    recommended: bool = False
    reason: str = ""
    colors: tuple[ColorMove, ...] = ()


@dataclass(frozen=True)
class AdaptationScore:
    """The recolouring computed for these colours and each viewer, as ``tintwarden adapt`` makes it."""

    name: str
    viewers: dict[str, AdaptationGain]


@dataclass(frozen=True)
class Recommendation:
    """The filter recommended for a viewer, or None, and why, in words."""

    filter: str | None
    reason: str


@dataclass(frozen=True)
class ViewerScore:
    """One viewer: the recommendation and the confused and weak pairs, the confused first, the worst first."""

    recommendation: Recommendation
    confused_pairs: int
    weak_pairs: int
    pairs: tuple[Pair, ...]


@dataclass(frozen=True)
class Score:
    """The content of ``tintwarden score --json`` version 2: the settings, the colours, every filter and each viewer."""

    input: str
    model: str
    severity: float
    anomalous_severity: float
    distinct: float
    confused: float
    weak: float
    min_share: float
    min_gain: float
    max_cost: float
    colors: tuple[PaletteColor, ...]
    distinct_pairs: int
    filters: tuple[FilterScore, ...]
    reference: ReferenceScore
    adaptation: AdaptationScore
    viewers: dict[str, ViewerScore]


class CheckedPair(NamedTuple):
    """A confused or weak pair and the viewer who finds it so."""

    viewer: str
    pair: Pair


@dataclass(frozen=True)
class Check:
    """The confused and weak pairs of check(), in the command's order (by viewer, the confused first).

    True when the palette is clean: nothing confused, and with
    fail_on='weak' nothing weak either.  Iterating gives CheckedPair
    (viewer, pair) for every pair listed, the weak ones included.
    """

    pairs: tuple[CheckedPair, ...]
    fail_on: str
    score: Score = field(repr=False)

    @property
    def confused(self) -> tuple[CheckedPair, ...]:
        return tuple(p for p in self.pairs if p.pair.band == "confused")

    @property
    def weak(self) -> tuple[CheckedPair, ...]:
        return tuple(p for p in self.pairs if p.pair.band == "weak")

    def __bool__(self) -> bool:
        failing = ("confused",) if self.fail_on == "confused" else ("confused", "weak")
        return not any(p.pair.band in failing for p in self.pairs)

    def __iter__(self) -> Iterator[CheckedPair]:
        return iter(self.pairs)

    def __len__(self) -> int:
        return len(self.pairs)


def _options(model: str, severity: float, distinct: float, confused: float, weak: float, min_share: float,
             min_gain: float, max_cost: float) -> list[str]:
    # Read by the command's own parser, which words the errors.
    settings = {"model": model, "severity": severity, "distinct": distinct, "confused": confused, "weak": weak,
                "min-share": min_share, "min-gain": min_gain, "max-cost": max_cost}
    return [word for name, value in settings.items() for word in (f"--{name}", str(value))]


def _input_args(data: Any) -> tuple[list[str], np.ndarray | None]:
    """(the command's input arguments, pixels or None) for colours, an image file's path or pixels."""
    if isinstance(data, np.ndarray) and data.ndim == 3:
        return [], data
    # A string is a file's path when it names one or ends in .png, so that
    # a missing file gets the command's message rather than a colour's.
    if isinstance(data, os.PathLike) or (
        isinstance(data, str) and (os.path.isfile(data) or data.lower().endswith(".png"))
    ):
        return ["--", os.fspath(data)], None
    return ["--colors", " ".join(to_hex(to_rgb8(data)))], None


def _score(data: Any, options: list[str]) -> Score:
    args, pixels = _input_args(data)
    raw, warning = _tintwarden.score([*options, *args], pixels)
    if warning:
        warnings.warn(warning, stacklevel=3)
    return _score_of(raw)


def _pair(raw: dict[str, Any]) -> Pair:
    after = {name: PairAfter(**value) for name, value in raw["after"].items()}
    return Pair(raw["a"], raw["b"], raw["normal"], raw["simulated"], raw["band"], tuple(raw["resolved_by"]), after)


def _score_of(raw: dict[str, Any]) -> Score:
    filters = tuple(
        FilterScore(f["name"], f["code"], f["cost"], f["merged"],
                    {v: FilterGain(**gain) for v, gain in f["viewers"].items()})
        for f in raw["filters"]
    )
    reference = ReferenceScore(raw["reference"]["name"],
                               {v: ReferenceGain(**gain) for v, gain in raw["reference"]["viewers"].items()})
    adaptation = AdaptationScore(
        raw["adaptation"]["name"],
        {v: AdaptationGain(**{**gain, "colors": tuple(ColorMove(**c) for c in gain["colors"])})
         for v, gain in raw["adaptation"]["viewers"].items()})
    viewers = {
        name: ViewerScore(Recommendation(**v["recommendation"]), v["confused_pairs"], v["weak_pairs"],
                          tuple(_pair(p) for p in v["pairs"]))
        for name, v in raw["viewers"].items()
    }
    settings = {k: raw[k] for k in ("input", "model", "severity", "anomalous_severity", "distinct", "confused", "weak",
                                    "min_share", "min_gain", "max_cost")}
    return Score(**settings, colors=tuple(PaletteColor(**c) for c in raw["colors"]),
                 distinct_pairs=raw["distinct_pairs"], filters=filters, reference=reference, adaptation=adaptation,
                 viewers=viewers)


def score(
    colors_or_image: Any,
    *,
    model: str = "machado",
    severity: float = 1.0,
    distinct: float = 10,
    confused: float = 5,
    weak: float = 10,
    min_share: float = 0.002,
    min_gain: float = 0.5,
    max_cost: float = 15,
) -> Score:
    """How much each filter helps each viewer tell colours apart, as ``tintwarden score --json``.

    colors_or_image: colours as to_rgb8() reads them (each counts once), a
    PNG file's path (read by the command's reader), or pixels as a
    C-contiguous (height, width, 3 or 4) uint8 or uint16 RGB(A) array; of
    an image the significant colours count, found as the command finds
    them (near-identical colours merged, anti-aliasing blends and colours
    below min_share of the pixels left out).  The settings are the
    command's options of the same names; a pair is distinct in normal
    vision from ΔE00 `distinct`, and for a viewer confused below
    `confused`, weak below `weak`.  A filter is recommended only with a
    gain of at least min_gain at `severity` and at 0.6, nothing merged,
    nothing made worse and a cost of at most max_cost.

    Raises ValueError with the command's message for a bad setting or an
    unreadable file, and for a bad colour naming it; the command's warnings
    come as UserWarning.
    """
    return _score(colors_or_image, _options(model, severity, distinct, confused, weak, min_share, min_gain, max_cost))


def check(
    colors_or_image: Any,
    *,
    fail_on: str = "confused",
    model: str = "machado",
    severity: float = 1.0,
    distinct: float = 10,
    confused: float = 5,
    weak: float = 10,
    min_share: float = 0.002,
) -> Check:
    """The pairs each viewer finds confused or weak, as ``tintwarden check``; true when clean.

    The arguments as for score().  fail_on: 'confused' (the default) makes
    the result false when any pair is confused, 'weak' also when any is
    weak, as the command's --fail-on and its exit status 3.
    """
    if fail_on not in ("confused", "weak"):
        raise ValueError(f"fail_on takes confused or weak, not {fail_on!r}")
    scored = score(colors_or_image, model=model, severity=severity, distinct=distinct, confused=confused, weak=weak,
                   min_share=min_share)
    pairs = tuple(CheckedPair(viewer, pair) for viewer, v in scored.viewers.items() for pair in v.pairs)
    return Check(pairs, fail_on, scored)


def report(
    colors_or_path: Any,
    path: str | os.PathLike[str],
    *,
    model: str = "machado",
    severity: float = 1.0,
    distinct: float = 10,
    confused: float = 5,
    weak: float = 10,
    min_share: float = 0.002,
    min_gain: float = 0.5,
    max_cost: float = 15,
) -> str:
    """Writes the command's report page for colours or a PNG file to path; returns path.

    The page is made by ``tintwarden report`` in this process, its pictures
    from the file itself: numpy arrays of pixels are refused with TypeError
    (write them to a PNG file first).  The other arguments as for score().
    Raises ValueError with the command's message when it fails; nothing is
    left at path then.
    """
    if isinstance(colors_or_path, np.ndarray) and colors_or_path.ndim == 3:
        raise TypeError("report() takes colours or a PNG file's path, not an array of pixels: "
                        "its pictures are made from the file, so write the array to a PNG file first")
    args, _ = _input_args(colors_or_path)
    options = _options(model, severity, distinct, confused, weak, min_share, min_gain, max_cost)
    status, _, err = _tintwarden.run_captured([os.fsencode(a) for a in
                                               ["report", *options, "-o", os.fspath(path), *args]])
    if status != 0:
        raise ValueError(os.fsdecode(err).strip() or f"tintwarden report exited with status {status}")
    return os.fspath(path)
