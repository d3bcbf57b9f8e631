#include "workload.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

std::vector<tintwarden_color> make_input(Input input, size_t count) {
    std::vector<tintwarden_color> colors(count);
    uint64_t state = 0x2545f4914f6cdd1dULL;
    const size_t width = 1024;
    for (size_t i = 0; i < count; ++i) {
        tintwarden_color &c = colors[i];
        c.host_data = i;
        c.host_extra = 0;
        if (input == Input::random) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            c.red = static_cast<uint16_t>(state & 0xff);
            c.green = static_cast<uint16_t>(state >> 8 & 0xff);
            c.blue = static_cast<uint16_t>(state >> 16 & 0xff);
        } else {
            // A 1024-wide image: red across, green down, blue along the
            // diagonal, so neighbouring pixels differ by at most one step.
            const size_t x = i % width, y = i / width % width;
            c.red = static_cast<uint16_t>(x / 4);
            c.green = static_cast<uint16_t>(y / 4);
            c.blue = static_cast<uint16_t>(255 - (x + y) / 8);
        }
    }
    return colors;
}

std::vector<unsigned char> make_pixels(const MeasuredLayout &layout, size_t width, size_t height) {
    std::vector<unsigned char> pixels(width * height * layout.bytes);
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % 8 == 0) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
        }
        pixels[i] = static_cast<unsigned char>(state >> (i % 8 * 8));
    }
    return pixels;
}

namespace {

template <typename Function>
void resolve(void *library, const char *name, Function &function) {
    void *symbol = dlsym(library, name);
    if (symbol == nullptr) {
        (void)fprintf(stderr, "cannot resolve %s: %s\n", name, dlerror());
        exit(1);
    }
    function = reinterpret_cast<Function>(symbol);
}

}  // namespace

Library load_library(const char *path) {
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        (void)fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        exit(1);
    }
    Library l{};
    resolve(library, "tintwarden_create", l.create);
    resolve(library, "tintwarden_destroy", l.destroy);
    resolve(library, "tintwarden_set_filter_type", l.set_filter_type);
    resolve(library, "tintwarden_set_base_color", l.set_base_color);
    resolve(library, "tintwarden_filter", l.filter);
    resolve(library, "tintwarden_filter_colors", l.filter_colors);
    resolve(library, "tintwarden_filter_pixels", l.filter_pixels);
    return l;
}

tintwarden_context *make_handle(const Library &library, uint32_t filter_type) {
    static const tintwarden_color base{};
    tintwarden_context *handle = library.create();
    if (handle == nullptr || library.set_base_color(handle, &base) != 0 ||
        library.set_filter_type(handle, filter_type) != 0) {
        (void)fprintf(stderr, "cannot set up a handle for code %u\n", filter_type);
        exit(1);
    }
    return handle;
}
