"""Recolouring, simulating and scoring many PNG files at once on a dask cluster.

Each file is one task, run on a worker through the command's own core (the
same reading, recolouring and writing as ``tintwarden image``,
``tintwarden simulate`` and ``tintwarden score``).  Every input gets a
result, in the order given: the file written (or its score), or the
command's message saying why not.  A task whose worker dies is run again on
another worker by the scheduler, and one that raises is retried.  An output
is written whole or not at all: the command writes it to a file that has no
name until it is complete, so a worker killed meanwhile leaves nothing.

    >>> from tintwarden import batch
    >>> results = batch.recolor(paths, "desaturate-red", "out/")
    >>> [r.error for r in results if not r.ok]
"""

from __future__ import annotations

import os
from collections.abc import Iterable
from dataclasses import dataclass
from typing import Any

from . import _tintwarden, filter_code, scoring

__all__ = ["FileResult", "ScoreResult", "recolor", "score", "simulate"]

PathLike = str | os.PathLike[str]


@dataclass(frozen=True)
class FileResult:
    """What became of one input: output is the file written, or error says why none was."""

    input: str
    output: str | None
    error: str | None

    @property
    def ok(self) -> bool:
        return self.error is None


@dataclass(frozen=True)
class ScoreResult:
    """What one input scored: score as tintwarden.score() gives it, or error says why none."""

    input: str
    score: scoring.Score | None
    error: str | None

    @property
    def ok(self) -> bool:
        return self.error is None


_VIEWER_NAMES = ("protan", "deutan", "tritan", "protanopia", "deuteranopia", "tritanopia")


def _fraction(value: float, name: str) -> float:
    # Checked here, as the command would check it, before a cluster starts.
    if not 0.0 <= float(value) <= 1.0:
        raise ValueError(f"{name} must be a number from 0 to 1, not {value!r}")
    return float(value)


def _run_command(args: list[bytes], output: str) -> tuple[str | None, str | None]:
    """Runs on a worker: the command line for one file; (output, None) or (None, message)."""
    status, _, err = _tintwarden.run_captured(args)
    if status == 0:
        return output, None
    return None, os.fsdecode(err).strip() or f"tintwarden exited with status {status}"


def recolor(
    paths: Iterable[PathLike],
    filter: int | str,
    output_dir: PathLike,
    *,
    strength: float = 1.0,
    scheduler: Any = None,
    workers: int = 2,
    retries: int = 2,
) -> list[FileResult]:
    """Recolours PNG files into output_dir (which must exist), each under its own name.

    filter and strength as for tintwarden.recolor().  scheduler: None for a
    local cluster of `workers` processes made for this call, a scheduler
    address ('tcp://host:8786'), or a distributed.Client to use.  retries:
    how often a task that raised is run again.
    """
    options = ["--strength", repr(_fraction(strength, "strength"))]
    return _run_batch(["image", str(filter_code(filter))], options, paths, output_dir, scheduler, workers, retries)


def simulate(
    paths: Iterable[PathLike],
    viewer: str,
    output_dir: PathLike,
    *,
    severity: float = 1.0,
    model: str = "machado",
    scheduler: Any = None,
    workers: int = 2,
    retries: int = 2,
) -> list[FileResult]:
    """Simulates a viewer on PNG files into output_dir, as tintwarden.simulate() on arrays.

    The other arguments as for recolor().
    """
    if viewer not in _VIEWER_NAMES:
        raise ValueError(f"unknown viewer {viewer!r} (protan, deutan or tritan)")
    if model not in ("machado", "brettel"):
        raise ValueError(f"model must be machado or brettel, not {model!r}")
    options = ["--severity", repr(_fraction(severity, "severity")), "--model", model]
    return _run_batch(["simulate", viewer], options, paths, output_dir, scheduler, workers, retries)


def _score_file(path: str, settings: dict[str, Any]) -> tuple[scoring.Score | None, str | None]:
    """Runs on a worker: one file's score, or the command's message."""
    try:
        return scoring.score(path, **settings), None
    except (OSError, ValueError) as failure:
        return None, str(failure)


def score(
    paths: Iterable[PathLike],
    *,
    scheduler: Any = None,
    workers: int = 2,
    retries: int = 2,
    **settings: Any,
) -> list[ScoreResult]:
    """Scores PNG files, each as tintwarden.score(path, **settings) would.

    The settings are tintwarden.score()'s; scheduler, workers and retries
    as for recolor().
    """
    inputs = [os.fspath(p) for p in paths]
    with _client(scheduler, workers) as client:
        futures = client.map(_score_file, inputs, [settings] * len(inputs), retries=retries, pure=False)
        results = []
        for source, future in zip(inputs, futures):
            try:
                scored, error = future.result()
            except Exception as failure:  # the task's own exception, or KilledWorker
                scored, error = None, f"{type(failure).__name__}: {failure}"
            results.append(ScoreResult(source, scored, error))
    return results


def _run_batch(
    command: list[str],
    options: list[str],
    paths: Iterable[PathLike],
    output_dir: PathLike,
    scheduler: Any,
    workers: int,
    retries: int,
) -> list[FileResult]:
    inputs = [os.fspath(p) for p in paths]
    outputs = [os.path.join(os.fspath(output_dir), os.path.basename(p)) for p in inputs]
    if len(set(outputs)) != len(outputs):
        raise ValueError("two inputs have the same file name, so their outputs would collide")
    if not os.path.isdir(output_dir):
        raise ValueError(f"output_dir {os.fspath(output_dir)!r} is not a directory")
    argument_lists = [
        [os.fsencode(a) for a in [*command, source, target, "-j", "1", *options]]
        for source, target in zip(inputs, outputs)
    ]
    with _client(scheduler, workers) as client:
        futures = client.map(_run_command, argument_lists, outputs, retries=retries, pure=False)
        return [_result(source, future) for source, future in zip(inputs, futures)]


def _result(source: str, future: Any) -> FileResult:
    try:
        output, error = future.result()
    except Exception as failure:  # the task's own exception, or KilledWorker
        return FileResult(source, None, f"{type(failure).__name__}: {failure}")
    return FileResult(source, output, error)


class _client:
    """The client to run on: one given, one for an address, or a local cluster of our own."""

    def __init__(self, scheduler: Any, workers: int) -> None:
        self.scheduler = scheduler
        self.workers = workers
        self.owned: list[Any] = []

    def __enter__(self) -> Any:
        import distributed

        if isinstance(self.scheduler, distributed.Client):
            return self.scheduler
        if self.scheduler is None:
            cluster = distributed.LocalCluster(
                n_workers=self.workers, threads_per_worker=1, processes=True, dashboard_address=None
            )
            self.owned.append(cluster)
            client = distributed.Client(cluster)
        else:
            client = distributed.Client(self.scheduler)
        self.owned.insert(0, client)
        return client

    def __exit__(self, *exc: object) -> None:
        for owned in self.owned:
            owned.close()

