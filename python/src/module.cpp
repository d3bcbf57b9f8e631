// tintwarden._tintwarden: the library, sim/ and the command's core as
// Python sees them; the package tintwarden wraps it.
#include <tintwarden.h>

#include "bindings.h"

PYBIND11_MODULE(_tintwarden, module) {
    module.doc() = "The native part of the tintwarden package; use the package's functions instead.";
    module.attr("__version__") = TINTWARDEN_VERSION_STRING;
    tintwarden::python::add_pixel_functions(module);
    tintwarden::python::add_command_functions(module);
    tintwarden::python::add_scoring_functions(module);
}
