// Recolouring packed pixels through the library, mixed with the original
// at a chosen strength.
#ifndef TINTWARDEN_IO_RECOLOR_H
#define TINTWARDEN_IO_RECOLOR_H

#include <stdint.h>
#include <tintwarden.h>

#include <memory>
#include <vector>

namespace tintwarden::cli {

struct HandleDeleter {
    void operator()(tintwarden_context *handle) const { tintwarden_destroy(handle); }
};
using Handle = std::unique_ptr<tintwarden_context, HandleDeleter>;

// A handle set to the filter; null when memory ran out.
Handle make_handle(uint32_t filter);

// Recolours rows of one layout.  Filter calls only read the handle, so
// threads may share one, each with a Recolorer of its own.
class Recolorer {
public:
    // layout: any TINTWARDEN_PIXELS_ code.  strength 1 keeps the filter's result, 0 the original; between
    // them each sample becomes original + strength * (filtered - original),
    // rounded to the nearest value (halves up).
    Recolorer(const tintwarden_context *handle, uint32_t layout, double strength);

    // Recolours width pixels in place (16-bit samples in host byte order,
    // at an even address); false only when the library refused them.
    bool recolor(uint8_t *pixels, size_t width);

private:
    const tintwarden_context *handle_;
    uint32_t layout_;
    double strength_;
    std::vector<uint8_t> original_;
};

// Each sample of result (bytes of 8-bit or 16-bit samples, host byte
// order) becomes original + strength * (result - original), rounded to the
// nearest value (halves up).
void mix_with_original(uint8_t *result, const uint8_t *original, size_t bytes, bool sixteen_bit, double strength);

// The number of bytes of one pixel of a TINTWARDEN_PIXELS_ layout; 0 for
// another code.
size_t pixel_bytes(uint32_t layout);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_RECOLOR_H
