// The parts of the extension module tintwarden._tintwarden, each adding its
// functions to the module.
#ifndef TINTWARDEN_PYTHON_BINDINGS_H
#define TINTWARDEN_PYTHON_BINDINGS_H

#include <pybind11/pybind11.h>

namespace tintwarden::python {

// recolor_pixels and simulate_pixels: numpy arrays recoloured in place or
// into another array, without the GIL.
void add_pixel_functions(pybind11::module_ &module);

// The command's parsers (colours, filters, viewers, models) and its whole
// command line.
void add_command_functions(pybind11::module_ &module);

}  // namespace tintwarden::python

#endif  // TINTWARDEN_PYTHON_BINDINGS_H
