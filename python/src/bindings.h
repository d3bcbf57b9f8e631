// The parts of the extension module tintwarden._tintwarden, each adding its
// functions to the module.
#ifndef TINTWARDEN_PYTHON_BINDINGS_H
#define TINTWARDEN_PYTHON_BINDINGS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <new>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace tintwarden::python {

// A validated array: its memory may be read (and, if asked for, written)
// as height * width packed pixels.
struct PixelArray {
    pybind11::array array;
    uint8_t *data;
    size_t height;
    size_t width;
    size_t channels;
    bool sixteen_bit;

    size_t pixel_bytes() const { return channels * (sixteen_bit ? 2 : 1); }
    size_t bytes() const { return height * width * pixel_bytes(); }
};

struct FileCloser {
    void operator()(FILE *file) const { (void)fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A stream writing to memory, read back once closed.
class MemoryStream {
public:
    MemoryStream() : file_(open_memstream(&buffer_, &size_)) {
        if (!file_) {
            throw std::bad_alloc();
        }
    }
    ~MemoryStream() { free(buffer_); }
    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;

    FILE *file() const { return file_.get(); }

    pybind11::bytes take() {
        file_.reset();
        return {buffer_, size_};
    }

private:
    char *buffer_ = nullptr;
    size_t size_ = 0;
    File file_;
};

// object as packed pixels: a C-contiguous (height, width, 3 or 4) uint8 or
// native uint16 array, writeable if written; else a TypeError or
// ValueError naming it as name.
PixelArray pixel_array(pybind11::handle object, const char *name, bool written);

// recolor_pixels and simulate_pixels: numpy arrays recoloured in place or
// into another array, without the GIL.
void add_pixel_functions(pybind11::module_ &module);

// The command's parsers (colours, filters, viewers, models) and its whole
// command line.
void add_command_functions(pybind11::module_ &module);

// score: the command's scores of colours, an image file or pixels.
void add_scoring_functions(pybind11::module_ &module);

}  // namespace tintwarden::python

#endif  // TINTWARDEN_PYTHON_BINDINGS_H
