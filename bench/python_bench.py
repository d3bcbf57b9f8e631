#!/usr/bin/env python3
"""The Python package side by side with what it replaces, in one run:

  recolor   4K RGBA8, in place, against the C call tintwarden_filter_pixels
            (through ctypes, on the same buffer) and against the same
            recolouring (hue-shift-positive) written in numpy;
  simulate  4K RGB8 deutan against colorspacious (Machado 2009 as well),
            results compared within 1/255;
  score     a 10-colour list (matplotlib's default cycle), the whole
            score of every filter for every viewer, typed results included;
  batch     recolouring PNG files on a local dask cluster of 2 workers
            against 1.

  PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py [--files N]
"""

import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

import tintwarden

HEIGHT, WIDTH = 2160, 3840
HUE_SHIFT_POSITIVE = 7
PIXELS_RGBA8 = 2


def best_of(runs, work):
    """The shortest of several runs, in seconds."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)


def loaded_library():
    """The libtintwarden the module loaded, for calling the C function directly."""
    with open("/proc/self/maps") as maps:
        path = next(line.split()[-1] for line in maps if "libtintwarden.so" in line)
    library = ctypes.CDLL(path)
    library.tintwarden_create.restype = ctypes.c_void_p
    library.tintwarden_set_filter_type.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
    library.tintwarden_filter_pixels.argtypes = [
        ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t, ctypes.c_size_t,
        ctypes.c_void_p,
    ]
    return library


def numpy_hue_shift(image):
    """(r, g, b) becomes (b, r, g) unless all three are equal; alpha stays."""
    rgb = image[..., :3]
    grey = (rgb[..., 0] == rgb[..., 1]) & (rgb[..., 1] == rgb[..., 2])
    result = image.copy()
    result[..., :3] = np.where(grey[..., None], rgb, rgb[..., [2, 0, 1]])
    return result


def bench_recolor(rng):
    image = rng.integers(0, 256, size=(HEIGHT, WIDTH, 4), dtype=np.uint8)
    expected = numpy_hue_shift(image)
    assert np.array_equal(tintwarden.recolor(image, HUE_SHIFT_POSITIVE), expected)

    library = loaded_library()
    handle = library.tintwarden_create()
    library.tintwarden_set_filter_type(handle, HUE_SHIFT_POSITIVE)
    pointer = image.ctypes.data

    def c_call():
        assert library.tintwarden_filter_pixels(handle, PIXELS_RGBA8, pointer, WIDTH, HEIGHT, WIDTH * 4, None) == 0

    c_time = best_of(20, c_call)
    in_place = best_of(20, lambda: tintwarden.recolor(image, HUE_SHIFT_POSITIVE, out=image))
    fresh = best_of(20, lambda: tintwarden.recolor(image, HUE_SHIFT_POSITIVE))
    numpy_time = best_of(3, lambda: numpy_hue_shift(image))
    library.tintwarden_destroy(handle)
    print(f"recolor 4K RGBA8 hue-shift-positive: C call {c_time * 1e3:.2f} ms, "
          f"recolor(out=image) {in_place * 1e3:.2f} ms ({in_place / c_time:.2f}x the C call), "
          f"recolor() into a new array {fresh * 1e3:.2f} ms, numpy {numpy_time * 1e3:.1f} ms "
          f"({numpy_time / in_place:.0f}x slower than recolor)")


def bench_simulate(rng):
    image = rng.integers(0, 256, size=(HEIGHT, WIDTH, 3), dtype=np.uint8)
    ours = best_of(5, lambda: tintwarden.simulate(image, "deutan"))
    simulated = tintwarden.simulate(image, "deutan")
    try:
        from colorspacious import cspace_convert
    except ImportError:
        print("simulate: colorspacious is not installed (apt-get install python3-colorspacious)")
        return
    space = {"name": "sRGB1+CVD", "cvd_type": "deuteranomaly", "severity": 100}

    def colorspacious():
        converted = cspace_convert(image / 255.0, space, "sRGB1")
        return np.rint(np.clip(converted, 0.0, 1.0) * 255).astype(np.uint8)

    theirs = best_of(1, colorspacious)
    difference = np.abs(colorspacious().astype(int) - simulated).max()
    print(f"simulate 4K RGB8 deutan (Machado, severity 1): tintwarden {ours * 1e3:.1f} ms, "
          f"colorspacious {theirs * 1e3:.0f} ms ({theirs / ours:.0f}x slower), "
          f"largest difference {difference}/255")


TEN_COLORS = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
              "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"]


def bench_score():
    ours = best_of(50, lambda: tintwarden.score(TEN_COLORS))
    print(f"score of 10 colours: {ours * 1e3:.2f} ms (target under 5 ms)")


def bench_batch(files):
    import distributed

    from tintwarden import batch

    binary = shutil.which("tintwarden") or os.path.join(os.path.dirname(__file__), "..", "build", "release",
                                                        "programs", "tintwarden", "tintwarden")
    with tempfile.TemporaryDirectory() as folder:
        sample = os.path.join(folder, "sample.png")
        subprocess.run([binary, "sample", sample], check=True)
        inputs = []
        for i in range(files):
            path = os.path.join(folder, f"in{i:04}.png")
            shutil.copyfile(sample, path)
            inputs.append(path)
        rates = {}
        for workers in (1, 2):
            out = os.path.join(folder, f"out{workers}")
            os.mkdir(out)
            with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, dashboard_address=None) as cluster, \
                    distributed.Client(cluster) as client:
                batch.recolor(inputs[:20], 4, out, scheduler=client)  # warm the workers
                start = time.perf_counter()
                results = batch.recolor(inputs, 4, out, scheduler=client)
                rates[workers] = files / (time.perf_counter() - start)
            assert all(r.ok for r in results)
    print(f"batch recolor of {files} PNG files of 512x512: 1 worker {rates[1]:.0f} files/s, "
          f"2 workers {rates[2]:.0f} files/s ({rates[2] / rates[1]:.2f}x)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", type=int, default=400, help="files for the batch (default 400)")
    arguments = parser.parse_args()
    rng = np.random.default_rng(1)
    print(f"tintwarden {tintwarden.__version__}, numpy {np.__version__}, Python {sys.version.split()[0]}")
    bench_recolor(rng)
    bench_simulate(rng)
    bench_score()
    bench_batch(arguments.files)


if __name__ == "__main__":
    main()
