// numpy arrays of packed pixels handed to the library and to sim/ where
// they lie: C-contiguous (height, width, 3 or 4) arrays of uint8 or native
// uint16, anything else refused with a TypeError or ValueError rather than
// copied.  The work runs without the GIL.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <array>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <tintwarden.h>
#include <tintwarden/sim/simulation.h>

#include "bindings.h"
#include "io/recolor.h"

namespace py = pybind11;

namespace tintwarden::python {

namespace {

using NumpyFlags = py::detail::npy_api::constants;

std::string text_of(py::handle object) { return py::str(object).cast<std::string>(); }

std::string type_name(py::handle object) { return text_of(py::type::of(object).attr("__name__")); }

// Writes a shape as Python prints a tuple, with a trailing comma for a single dimension: (5,) but
// (4, 5, 3).
std::string shape_text(const py::array &array) {
    std::string text = "(";
    for (py::ssize_t i = 0; i < array.ndim(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(array.shape(i));
    }
    return text + (array.ndim() == 1 ? ",)" : ")");
}

}  // namespace

// Checks type, shape, memory layout and access in turn, and raises at the first that fails. The
// result keeps a reference to the numpy array, so data stays valid for as long as the PixelArray
// lives.
PixelArray pixel_array(py::handle object, const char *name, bool written) {
    if (!py::isinstance<py::array>(object)) {
        throw py::type_error(std::string(name) + " must be a numpy array of pixels, not " + type_name(object));
    }
    // Borrowing adds a reference without converting anything, so later writes reach the caller's
    // own memory.
    auto array = py::reinterpret_borrow<py::array>(object);
    // These tests compare the element type with the native one, so a byte-swapped uint16 array
    // fails both and gets its own message below.
    const bool eight_bit = py::isinstance<py::array_t<uint8_t>>(array);
    const bool sixteen_bit = py::isinstance<py::array_t<uint16_t>>(array);
    if (!eight_bit && !sixteen_bit) {
        const py::dtype dtype = array.dtype();
        if (dtype.kind() == 'u' && dtype.itemsize() == 2) {
            throw py::type_error(std::string(name) + ": 16-bit pixels must be in this machine's byte order, not " +
                                 text_of(dtype) + "; convert with .astype(numpy.uint16)");
        }
        throw py::type_error(std::string(name) + ": pixels must be uint8 or uint16, not " +
                             text_of(dtype));
    }
    // The number of dimensions is tested first because shape(2) exists only with three of them.
    if (array.ndim() != 3 || (array.shape(2) != 3 && array.shape(2) != 4)) {
        throw py::value_error(std::string(name) + ": pixels must have the shape (height, width, 3) or " +
                              "(height, width, 4), not " + shape_text(array));
    }
    const int flags = array.flags();
    // Callers treat the memory as rows of width * pixel_bytes() bytes with no gaps, which only a
    // C-contiguous array provides.
    if ((flags & NumpyFlags::NPY_ARRAY_C_CONTIGUOUS_) == 0) {
        throw py::value_error(std::string(name) + " is not C-contiguous (a strided view, a slice or a transposed " +
                              "array); numpy.ascontiguousarray() makes a contiguous copy");
    }
    if ((flags & NumpyFlags::NPY_ARRAY_ALIGNED_) == 0) {
        throw py::value_error(std::string(name) + ": the 16-bit samples are not aligned in memory");
    }
    // A read-only array is still accepted as a source when the result goes elsewhere.
    if (written && (flags & NumpyFlags::NPY_ARRAY_WRITEABLE_) == 0) {
        throw py::value_error(std::string(name) + " is read-only");
    }
    // The cast drops const even for a read-only array, so data may be written only if the caller
    // passed written as true.
    return PixelArray{array,
                      static_cast<uint8_t *>(const_cast<void *>(array.data())),
                      static_cast<size_t>(array.shape(0)),
                      static_cast<size_t>(array.shape(1)),
                      static_cast<size_t>(array.shape(2)),
                      sixteen_bit};
}

namespace {

// Where the result goes: a new array (None), image itself (out is image),
// or another array of the same shape and type that does not partly
// overlap it.
PixelArray output_for(const PixelArray &image, const py::object &out) {
    if (out.is_none()) {
        // The new array goes through pixel_array like any other, which fills in its pointer and
        // sizes and keeps it alive after fresh is gone.
        py::array fresh(image.array.dtype(), std::vector<py::ssize_t>(image.array.shape(), image.array.shape() + 3));
        return pixel_array(fresh, "out", true);
    }
    PixelArray target = pixel_array(out, "out", true);
    if (target.sixteen_bit != image.sixteen_bit) {
        throw py::type_error("out must have the image's type, " + text_of(image.array.dtype()) +
                             ", not " + text_of(target.array.dtype()));
    }
    if (target.height != image.height || target.width != image.width || target.channels != image.channels) {
        throw py::value_error("out must have the image's shape, " + shape_text(image.array) + ", not " +
                              shape_text(target.array));
    }
    // Two ranges overlap when each starts before the other ends. For an image of 300 bytes, an out
    // that starts 100 bytes further on is refused, and one that starts 300 bytes further on is
    // accepted. An equal start is allowed, because type and shape already match and both cover the
    // same bytes.
    const bool overlap = target.data < image.data + image.bytes() && image.data < target.data + target.bytes();
    if (overlap && target.data != image.data) {
        throw py::value_error("out overlaps the image without being it");
    }
    return target;
}

// Does nothing when the work is in place. Otherwise the two must not overlap, as memcpy requires;
// output_for has ruled that out. It touches no Python object, so it can run without the GIL.
void copy_pixels(const PixelArray &from, const PixelArray &to) {
    if (from.data != to.data && from.bytes() > 0) {
        memcpy(to.data, from.data, from.bytes());
    }
}

// Finds the library's pixel code for a layout name, which must match exactly, capitals included.
// The name has to agree with the array's channel count, and its entry must have a code for the
// array's depth.
uint32_t library_layout(const PixelArray &pixels, const std::optional<std::string> &layout) {
    struct LayoutName {
        std::string_view name;
        size_t channels;
        uint32_t eight_bit;
        uint32_t sixteen_bit;  // 0: the library has none
    };
    static constexpr std::array<LayoutName, 5> kLayouts = {{
        {"RGB", 3, TINTWARDEN_PIXELS_RGB8, TINTWARDEN_PIXELS_RGB16},
        {"RGBA", 4, TINTWARDEN_PIXELS_RGBA8, TINTWARDEN_PIXELS_RGBA16},
        {"BGR", 3, TINTWARDEN_PIXELS_BGR8, 0},
        {"BGRA", 4, TINTWARDEN_PIXELS_BGRA8, 0},
        {"ARGB", 4, TINTWARDEN_PIXELS_ARGB8, 0},
    }};
    // Without a layout the channel count decides; pixel_array admits only 3 or 4.
    const std::string_view wanted = layout ? std::string_view(*layout) : pixels.channels == 3 ? "RGB" : "RGBA";
    for (const LayoutName &entry : kLayouts) {
        if (entry.name != wanted) {
            continue;
        }
        if (entry.channels != pixels.channels) {
            throw py::value_error("layout " + std::string(wanted) + " has " + std::to_string(entry.channels) +
                                  " channels, the image " + std::to_string(pixels.channels));
        }
        // Keeps the table's 0 from being passed on as a pixel code, for example for BGR with
        // uint16 samples.
        if (pixels.sixteen_bit && entry.sixteen_bit == 0) {
            throw py::value_error("layout " + std::string(wanted) + " is 8-bit only: 16-bit pixels are RGB or RGBA");
        }
        return pixels.sixteen_bit ? entry.sixteen_bit : entry.eight_bit;
    }
    throw py::value_error("unknown layout '" + std::string(wanted) + "' (RGB, RGBA, BGR, BGRA or ARGB)");
}

double fraction(double value, const char *name) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(value >= 0.0 && value <= 1.0)) {
        throw py::value_error(std::string(name) + " must be a number from 0 to 1, not " +
                              text_of(py::float_(value)));
    }
    return value;
}

// One handle a filter, made once: filter calls only read a handle, so any
// number of threads may share them.
const tintwarden_context *filter_handle(uint32_t filter) {
    // The first call builds all nine, and C++ makes other threads wait until it is done. If one
    // cannot be made, the exception leaves the array uninitialised and the next call tries again.
    static const std::array<cli::Handle, 9> handles = [] {
        std::array<cli::Handle, 9> made;
        for (uint32_t code = 0; code < made.size(); ++code) {
            made[code] = cli::make_handle(code);
            if (!made[code]) {
                throw std::bad_alloc();
            }
        }
        return made;
    }();
    if (filter >= handles.size()) {
        throw py::value_error("unknown filter " + std::to_string(filter) + " (0 to 8)");
    }
    return handles[filter].get();
}

// Filter, strength, image, layout and out are checked in that order before any pixel is written,
// so a call that fails one of these checks leaves out unchanged.
py::array recolor_pixels(const py::object &image, uint32_t filter, double strength, const py::object &out,
                         const std::optional<std::string> &layout) {
    const tintwarden_context *handle = filter_handle(filter);
    fraction(strength, "strength");
    // When out is the image itself it must be writeable, and asking for that here makes the error
    // name it as "image".
    const PixelArray source = pixel_array(image, "image", out.is(image));
    const uint32_t code = library_layout(source, layout);
    const PixelArray target = output_for(source, out);
    bool refused = false;
    {
        // source and target hold references to their arrays, so the memory stays alive while other
        // Python threads run. A refusal is only noted in this block and raised once the GIL is
        // held again.
        py::gil_scoped_release unlocked;
        // Both branches below work in place on target, so the source pixels have to be there
        // first.
        copy_pixels(source, target);
        // Full strength goes to the library in one call, with the row length in bytes: 4 pixels of
        // 16-bit RGBA make 4 * 8 = 32. Any other strength, 0 included, goes through the Recolorer
        // row by row and stops at the first row refused.
        if (strength == 1.0) {
            refused = tintwarden_filter_pixels(handle, code, target.data, target.width, target.height,
                                               target.width * target.pixel_bytes(), nullptr) != 0;
        } else {
            cli::Recolorer recolorer(handle, code, strength);
            for (size_t row = 0; row < target.height && !refused; ++row) {
                refused = !recolorer.recolor(target.data + row * target.width * target.pixel_bytes(), target.width);
            }
        }
    }
    if (refused) {
        // Every argument the library could refuse was checked above.
        throw py::value_error("the library refused the pixels");
    }
    return target.array;
}

// Follows the same path as recolor_pixels: check the names and the severity, then the arrays,
// copy, and work in place on the target without the GIL.
py::array simulate_pixels(const py::object &image, const std::string &viewer_name, const std::string &model_name,
                          double severity, const py::object &out) {
    const std::optional<sim::Viewer> viewer = sim::parse_viewer(viewer_name);
    if (!viewer) {
        throw py::value_error("unknown viewer '" + viewer_name + "' (protan, deutan or tritan)");
    }
    const std::optional<sim::Model> model = sim::parse_model(model_name);
    if (!model) {
        throw py::value_error("model must be machado or brettel, not '" + model_name + "'");
    }
    const sim::Simulator simulator(*viewer, *model, fraction(severity, "severity"));
    const PixelArray source = pixel_array(image, "image", out.is(image));
    const PixelArray target = output_for(source, out);
    const bool alpha = target.channels == 4;
    // Depth and channel count alone choose the layout, so colours are taken to be in RGB order;
    // there is no layout argument as in recolor_pixels.
    const sim::PixelLayout layout = target.sixteen_bit ? (alpha ? sim::PixelLayout::rgba16 : sim::PixelLayout::rgb16)
                                                       : (alpha ? sim::PixelLayout::rgba8 : sim::PixelLayout::rgb8);
    {
        py::gil_scoped_release unlocked;
        copy_pixels(source, target);
        // The pixels are contiguous: one row of them all.
        simulator.simulate_row(target.data, target.height * target.width, layout);
    }
    return target.array;
}

}  // namespace

// No argument has a default here, so callers pass each one; None for out asks for a new array, and
// None for layout picks RGB or RGBA by the channel count.
void add_pixel_functions(py::module_ &module) {
    module.def("recolor_pixels", &recolor_pixels, py::arg("image"), py::arg("filter"), py::arg("strength"),
               py::arg("out"), py::arg("layout"),
               "Recolours packed pixels through tintwarden_filter_pixels; returns the array written.");
    module.def("simulate_pixels", &simulate_pixels, py::arg("image"), py::arg("viewer"), py::arg("model"),
               py::arg("severity"), py::arg("out"),
               "Simulates a viewer on packed RGB or RGBA pixels; returns the array written.");
}

}  // namespace tintwarden::python
