"""tintwarden.batch on a local dask cluster: every file accounted for, a damaged one and a killed worker included."""

import os
import shutil
import signal
import threading
import time

import pytest

distributed = pytest.importorskip("distributed")

import tintwarden  # noqa: E402
from tintwarden import batch  # noqa: E402


@pytest.fixture
def inputs(command, tmp_path):
    """300 copies of the sample image under names of their own, and a truncated one among them."""
    folder = tmp_path / "in"
    folder.mkdir()
    command("sample", folder / "sample.png")
    sample = (folder / "sample.png").read_bytes()
    paths = []
    for i in range(300):
        path = folder / f"image{i:03}.png"
        path.write_bytes(sample)
        paths.append(str(path))
    (folder / "image150.png").write_bytes(sample[: len(sample) // 2])
    (folder / "sample.png").unlink()
    return paths


def test_every_file_is_done_or_reported_when_a_worker_is_killed(command, inputs, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    reference = tmp_path / "reference.png"
    command("image", 4, inputs[0], reference)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            victim = next(iter(client.run(os.getpid).values()))
            killed = threading.Event()

            def kill_when_a_tenth_is_done():
                while len(os.listdir(out)) < 30:
                    time.sleep(0.005)
                os.kill(victim, signal.SIGKILL)
                killed.set()

            killer = threading.Thread(target=kill_when_a_tenth_is_done, daemon=True)
            killer.start()
            results = batch.recolor(inputs, "desaturate-red", out, scheduler=client)
            killer.join(timeout=30)
    assert killed.is_set()
    assert [r.input for r in results] == inputs
    failed = [r for r in results if not r.ok]
    assert [(r.input, r.output) for r in failed] == [(inputs[150], None)]
    assert "truncated" in failed[0].error and inputs[150] in failed[0].error
    assert sorted(os.listdir(out)) == sorted(os.path.basename(p) for p in inputs if p != inputs[150])
    expected = reference.read_bytes()
    for r in results:
        if r.ok:
            assert r.output == str(out / os.path.basename(r.input))
            assert (out / os.path.basename(r.input)).read_bytes() == expected


def test_a_local_cluster_of_its_own_and_simulate(command, inputs, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    chosen = inputs[148:152]
    results = batch.simulate(chosen, "deutan", out, severity=0.5, model="brettel")
    assert [r.ok for r in results] == [True, True, False, True]
    command("simulate", "deutan", chosen[0], tmp_path / "reference.png", "--severity", 0.5, "--model", "brettel")
    assert (out / os.path.basename(chosen[0])).read_bytes() == (tmp_path / "reference.png").read_bytes()


def test_scores_of_each_file_or_why_not(command, inputs):
    chosen = inputs[149:152]
    results = batch.score(chosen, severity=0.8)
    assert [r.input for r in results] == chosen
    assert [r.ok for r in results] == [True, False, True]
    assert "truncated" in results[1].error and results[1].score is None
    assert results[0].score == tintwarden.score(chosen[0], severity=0.8)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda paths, out: batch.recolor(paths, "purple", out), "unknown filter"),
        (lambda paths, out: batch.recolor(paths, 4, out, strength=2), "strength must be"),
        (lambda paths, out: batch.simulate(paths, "blue", out), "unknown viewer"),
        (lambda paths, out: batch.simulate(paths, "tritan", out, model="x"), "machado or brettel"),
        (lambda paths, out: batch.recolor(paths, 4, os.path.join(out, "missing")), "not a directory"),
        (lambda paths, out: batch.recolor([paths[0], paths[0]], 4, out), "same file name"),
    ],
)
def test_bad_arguments_raise_before_a_cluster_starts(inputs, tmp_path, call, message):
    with pytest.raises(ValueError, match=message):
        call(inputs[:2], str(tmp_path))
