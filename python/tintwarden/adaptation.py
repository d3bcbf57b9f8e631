"""The adaptation of a palette, as ``tintwarden adapt --colors`` makes it:
the colours recoloured by a colour map computed for them and one viewer,
or all three at once, with the CIEDE2000 each moved; optionally the map as
a .cube 3D LUT that ffmpeg, mpv or OBS apply to video and screens."""

from __future__ import annotations

import json
import os
from typing import Any, NamedTuple

from . import _tintwarden
from ._colors import to_hex, to_rgb8

__all__ = ["AdaptedColor", "adapt"]


class AdaptedColor(NamedTuple):
    """A colour before and after the adaptation, and the CIEDE2000 it moved."""

    before: str
    after: str
    delta_e: float


def adapt(
    colors: Any,
    viewer: str = "all",
    *,
    model: str = "machado",
    severity: float = 1.0,
    strength: float = 1.0,
    cube: str | os.PathLike[str] | None = None,
    cube_size: int = 33,
) -> list[AdaptedColor]:
    """The colours adapted for viewer ('protan', 'deutan', 'tritan' or 'all'), in the order given.

    colors: anything to_rgb8() reads.  The pairs a viewer finds confused or
    weak are moved apart along what that viewer still sees; the others
    stay, greys exactly.  With cube, the map is also written there as a
    .cube file of cube_size points a side.  Raises ValueError with the
    command's message for a bad viewer or setting, or when the cube cannot
    be written (nothing is left at cube then).
    """
    args = ["adapt", viewer, "--model", model, "--severity", str(severity), "--strength", str(strength), "--json",
            "--colors", " ".join(to_hex(to_rgb8(colors)))]
    if cube is not None:
        args += ["--cube", os.fspath(cube), "--cube-size", str(cube_size)]
    status, out, err = _tintwarden.run_captured([os.fsencode(a) for a in args])
    if status != 0:
        raise ValueError(os.fsdecode(err).strip() or f"tintwarden adapt exited with status {status}")
    return [AdaptedColor(c["before"], c["after"], c["delta_e"]) for c in json.loads(out)["colors"]]
