"""recolor and simulate on arrays, checked against the tintwarden command on the same colours."""

import os
import sys
import tempfile
import threading
import time
import tracemalloc

import numpy as np
import pytest

import tintwarden

PIL = pytest.importorskip("PIL.Image")


def command_colors(command, filter_code, rgb):
    """What `tintwarden color` makes of each colour, and whether the filter applied to it."""
    words = tintwarden.to_hex(rgb)
    lines = [line.split("\t") for line in command("color", filter_code, *words).stdout.splitlines()]
    assert len(lines) == len(words)
    return tintwarden.to_rgb8([line[1] for line in lines]), np.array([line[2] == "applied" for line in lines])


def through_png(command, image, operands, options=()):
    """An 8-bit RGB or RGBA image through a command that reads and writes PNG files."""
    with tempfile.TemporaryDirectory() as folder:
        source, target = os.path.join(folder, "in.png"), os.path.join(folder, "out.png")
        PIL.fromarray(image).save(source)
        command(*operands, source, target, *options)
        return np.asarray(PIL.open(target))


# Where red, green, blue and alpha sit in each 8-bit layout.
LAYOUTS = {"RGB": [0, 1, 2], "RGBA": [0, 1, 2, 3], "BGR": [2, 1, 0], "BGRA": [2, 1, 0, 3], "ARGB": [1, 2, 3, 0]}


@pytest.mark.parametrize("filter_code", range(9))
@pytest.mark.parametrize("layout", LAYOUTS)
def test_every_filter_and_layout_matches_the_command(command, grid, filter_code, layout):
    expected, _ = command_colors(command, filter_code, grid)
    order = LAYOUTS[layout]
    alpha = np.arange(len(grid), dtype=np.uint8)[:, None]
    rgba = np.concatenate([grid, alpha], axis=1)
    packed = np.ascontiguousarray(rgba[:, :3] if len(order) == 3 else rgba)
    image = np.empty_like(packed)
    image[:, order] = packed  # channel i of the layout holds component order.index(i)
    image = image.reshape(-1, 25, len(order))
    result = tintwarden.recolor(image, filter_code, layout=None if layout in ("RGB", "RGBA") else layout)
    unpacked = result.reshape(-1, len(order))[:, order]
    np.testing.assert_array_equal(unpacked[:, :3], expected)
    if len(order) == 4:
        np.testing.assert_array_equal(unpacked[:, 3], alpha[:, 0])


@pytest.mark.parametrize("filter_code", range(1, 9))
def test_16_bit_pixels_follow_the_rounded_8_bit_decision(command, filter_code):
    rng = np.random.default_rng(filter_code)
    image = rng.integers(0, 65536, size=(64, 64, 4), dtype=np.uint16)
    result = tintwarden.recolor(image, filter_code)
    rounded = ((image[..., :3].astype(np.uint32) + 128) // 257).astype(np.uint8).reshape(-1, 3)
    _, applied = command_colors(command, filter_code, rounded)
    before, after = image[..., :3].reshape(-1, 3), result[..., :3].reshape(-1, 3)
    if filter_code in (7, 8):  # hue shifts rotate the 16-bit values whole unless all three are equal
        shift = 1 if filter_code == 7 else -1
        grey = (before == before[:, :1]).all(axis=1)
        expected = np.where(grey[:, None], before, np.roll(before, shift, axis=1))
    else:  # a selective filter writes full strength or zero into its channel where it applied
        channel, full = (filter_code - 1) % 3, 65535 if filter_code <= 3 else 0
        expected = before.copy()
        expected[applied, channel] = full
        # The command calls a colour whose channel already stood at 255 (or
        # 0) unchanged, applied or not: there either value is right.
        already = rounded[:, channel] == full // 257
        assert ((after[already, channel] == before[already, channel]) | (after[already, channel] == full)).all()
        expected[already, channel] = after[already, channel]
    np.testing.assert_array_equal(after, expected)
    np.testing.assert_array_equal(result[..., 3], image[..., 3])


@pytest.mark.parametrize("channels", [3, 4])
@pytest.mark.parametrize("strength", [0.0, 0.3, 1.0])
def test_strength_matches_the_command(command, grid, channels, strength):
    image = grid.reshape(-1, 25, 3)
    if channels == 4:
        image = np.concatenate([image, np.full(image.shape[:2] + (1,), 200, np.uint8)], axis=2)
    expected = through_png(command, image, ["image", 4], ["--strength", strength])
    np.testing.assert_array_equal(tintwarden.recolor(image, "desaturate-red", strength=strength), expected)


@pytest.mark.parametrize(
    "viewer, model, severity",
    [("protan", "machado", 1.0), ("deutan", "machado", 0.45), ("tritan", "brettel", 1.0), ("deutan", "brettel", 0.7)],
)
@pytest.mark.parametrize("channels", [3, 4])
def test_simulate_matches_the_command(command, grid, viewer, model, severity, channels):
    image = grid.reshape(-1, 25, 3)
    if channels == 4:
        image = np.concatenate([image, np.full(image.shape[:2] + (1,), 77, np.uint8)], axis=2)
    expected = through_png(command, image, ["simulate", viewer], ["--model", model, "--severity", severity])
    result = tintwarden.simulate(image, viewer, model=model, severity=severity)
    np.testing.assert_array_equal(result, expected)
    colors = tintwarden.simulate(grid[:50], viewer, model=model, severity=severity)
    assert colors == tintwarden.to_hex(expected.reshape(-1, channels)[:50, :3])


def test_simulate_16_bit_agrees_with_8_bit(grid):
    eight = grid.reshape(-1, 25, 3)
    sixteen = eight.astype(np.uint16) * 257
    for viewer in tintwarden.VIEWERS:
        simulated = tintwarden.simulate(sixteen, viewer).astype(np.int32)
        assert np.abs(simulated / 257 - tintwarden.simulate(eight, viewer)).max() <= 1


def test_where_the_result_goes():
    image = np.arange(2 * 3 * 4, dtype=np.uint8).reshape(2, 3, 4) * 10
    original = image.copy()
    fresh = tintwarden.recolor(image, "hue-shift-positive")
    assert fresh is not image and fresh.flags.c_contiguous
    np.testing.assert_array_equal(image, original)
    target = np.zeros_like(image)
    assert tintwarden.recolor(image, 7, out=target) is target
    np.testing.assert_array_equal(target, fresh)
    assert tintwarden.recolor(image, 7, out=image) is image
    np.testing.assert_array_equal(image, fresh)
    assert tintwarden.simulate(image, "deutan", out=image) is image
    empty = np.zeros((0, 5, 3), np.uint8)
    assert tintwarden.recolor(empty, 1).shape == (0, 5, 3)


def bad_arrays():
    image = np.zeros((8, 8, 4), np.uint8)
    read_only = image.copy()
    read_only.flags.writeable = False
    unaligned = np.frombuffer(bytes(8 * 8 * 6 + 1), dtype=np.uint8)[1:].view(np.uint16).reshape(8, 8, 3)
    return [
        ("strided view", dict(image=image[:, ::2]), ValueError, "not C-contiguous"),
        ("transposed", dict(image=image.transpose(1, 0, 2)), ValueError, "not C-contiguous"),
        ("float pixels", dict(image=image.astype(np.float32)), TypeError, "uint8 or uint16, not float32"),
        ("signed pixels", dict(image=image.astype(np.int16)), TypeError, "uint8 or uint16, not int16"),
        ("big-endian", dict(image=image.astype(">u2")), TypeError, "byte order"),
        ("five channels", dict(image=np.zeros((2, 2, 5), np.uint8)), ValueError, r"not \(2, 2, 5\)"),
        ("four dimensions", dict(image=np.zeros((1, 2, 2, 3), np.uint8)), ValueError, "shape"),
        ("unaligned", dict(image=unaligned), ValueError, "not aligned"),
        ("read-only in place", dict(image=read_only, out=read_only), ValueError, "read-only"),
        ("read-only out", dict(image=image, out=read_only), ValueError, "read-only"),
        ("out of another shape", dict(image=image, out=np.zeros((8, 7, 4), np.uint8)), ValueError, "shape"),
        ("out of another type", dict(image=image, out=np.zeros((8, 8, 4), np.uint16)), TypeError, "type"),
        ("out overlapping", dict(image=image[1:], out=image[:-1]), ValueError, "overlaps"),
        ("out not an array", dict(image=image, out=[1]), TypeError, "numpy array"),
        ("layout of 3 channels on 4", dict(image=image, layout="BGR"), ValueError, "has 3 channels, the image 4"),
        ("16-bit BGR", dict(image=np.zeros((2, 2, 3), np.uint16), layout="BGR"), ValueError, "8-bit only"),
        ("unknown layout", dict(image=image, layout="rgba"), ValueError, "unknown layout 'rgba'"),
        ("strength above 1", dict(image=image, strength=1.5), ValueError, "strength must be a number from 0 to 1"),
        ("strength NaN", dict(image=image, strength=float("nan")), ValueError, "strength"),
        ("colours with out", dict(image=["#ff0000"], out=image), TypeError, "apply to images"),
    ]


@pytest.mark.parametrize("name, arguments, error, message", bad_arrays(), ids=[case[0] for case in bad_arrays()])
def test_bad_arrays_are_refused_untouched(name, arguments, error, message):
    image = arguments.pop("image")
    before = np.array(image, copy=True) if isinstance(image, np.ndarray) else None
    with pytest.raises(error, match=message):
        tintwarden.recolor(image, "saturate-red", **arguments)
    if before is not None:
        np.testing.assert_array_equal(image, before)


@pytest.mark.parametrize(
    "arguments, message",
    [
        (dict(viewer="deuteranomaly"), "unknown viewer 'deuteranomaly'"),
        (dict(viewer="deutan", model="coblis"), "machado or brettel, not 'coblis'"),
        (dict(viewer="deutan", severity=-0.1), "severity must be a number from 0 to 1"),
    ],
)
def test_bad_simulation_arguments(arguments, message):
    with pytest.raises(ValueError, match=message):
        tintwarden.simulate(np.zeros((2, 2, 3), np.uint8), **arguments)


@pytest.mark.parametrize("filter", ["desaturate-purple", 9, -1, True, 2.0, "10"])
def test_unknown_filters(filter):
    with pytest.raises(ValueError, match="unknown filter"):
        tintwarden.recolor(np.zeros((2, 2, 3), np.uint8), filter)


@pytest.mark.parametrize(
    "work",
    [
        lambda image: tintwarden.recolor(image, "hue-shift-positive", out=image),
        lambda image: tintwarden.simulate(image, "deutan", out=image),
    ],
    ids=["recolor", "simulate"],
)
def test_the_gil_is_released(work):
    # With a switch interval this long the interpreter never takes the GIL
    # from the main thread: the counting thread runs during the call only
    # if the call lets go of it.
    image = np.zeros((2160, 3840, 4), np.uint8)
    count = 0
    stop = threading.Event()

    def counter():
        nonlocal count
        while not stop.is_set():
            count += 1
            time.sleep(0)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    thread = threading.Thread(target=counter)
    try:
        thread.start()
        ran_meanwhile = False
        for _ in range(50):
            before = count
            work(image)
            if count != before:
                ran_meanwhile = True
                break
    finally:
        stop.set()
        sys.setswitchinterval(interval)
        thread.join()
    assert ran_meanwhile


def test_references_and_memory_stay_steady():
    image = np.zeros((16, 16, 4), np.uint8)
    colors = ["#ff8000", (0.1, 0.2, 0.3)]

    def calls(n):
        for _ in range(n):
            tintwarden.recolor(image, 1, out=image)
            tintwarden.recolor(image, 4)
            tintwarden.simulate(image, "protan")
            tintwarden.recolor(colors, 7)
            try:
                tintwarden.recolor(image[:, ::2], 1)
            except ValueError:
                pass

    calls(100)
    references = sys.getrefcount(image), sys.getrefcount(colors)
    tracemalloc.start()
    calls(1000)
    settled, _ = tracemalloc.get_traced_memory()
    calls(9000)
    after, _ = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    assert (sys.getrefcount(image), sys.getrefcount(colors)) == references
    assert after - settled < 64 * 1024
