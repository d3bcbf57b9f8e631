// One pass of one call kind over a fixed input, for counting instructions
// with callgrind (see count_instructions.sh, which collects only inside
// measured_pass):
//   tintwarden_instructions KIND CODE [--library PATH]
// KIND is filter, filter_colors, literal, empty or memcpy.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "literal_reference.h"
#include "workload.h"

namespace {

constexpr size_t kColors = 1U << 16;

enum class Kind { filter, filter_colors, literal, empty, memcpy_records };

struct Pass {
    Kind kind;
    const Library *library;
    const tintwarden_context *handle;
    uint32_t code;
    tintwarden_color *colors;
    tintwarden_color *copy;
};

}  // namespace

// Not inlined, and with a plain name, so that callgrind can collect inside it.
extern "C" __attribute__((noinline)) size_t measured_pass(const Pass *pass) {
    size_t applied = 0;
    int (*volatile empty)(const tintwarden_context *, tintwarden_color *) = empty_filter;
    switch (pass->kind) {
        case Kind::filter:
            for (size_t i = 0; i < kColors; ++i) {
                applied += static_cast<size_t>(pass->library->filter(pass->handle, &pass->colors[i]));
            }
            break;
        case Kind::filter_colors:
            applied = pass->library->filter_colors(pass->handle, pass->colors, kColors);
            break;
        case Kind::literal:
            for (size_t i = 0; i < kColors; ++i) {
                applied += static_cast<size_t>(literal::filter(pass->code, &pass->colors[i]));
            }
            break;
        case Kind::empty:
            for (size_t i = 0; i < kColors; ++i) {
                applied += static_cast<size_t>(empty(pass->handle, &pass->colors[i]));
            }
            break;
        case Kind::memcpy_records:
            memcpy(pass->copy, pass->colors, kColors * sizeof(tintwarden_color));
            break;
    }
    return applied;
}

int main(int argc, char **argv) {
    if (argc != 3 && argc != 5) {
        (void)fprintf(stderr, "usage: %s filter|filter_colors|literal|empty|memcpy CODE [--library PATH]\n", argv[0]);
        return 2;
    }
    const char *kinds[] = {"filter", "filter_colors", "literal", "empty", "memcpy"};
    size_t k = 0;
    while (k < 5 && strcmp(argv[1], kinds[k]) != 0) {
        ++k;
    }
    char *end = nullptr;
    const unsigned long code = strtoul(argv[2], &end, 10);
    if (k == 5 || *end != '\0' || code > 8) {
        (void)fprintf(stderr, "unknown kind %s or code %s (0 to 8)\n", argv[1], argv[2]);
        return 2;
    }
    const Library library = load_library(argc == 5 && strcmp(argv[3], "--library") == 0 ? argv[4]
                                                                                           : TINTWARDEN_LIBRARY_PATH);
    std::vector<tintwarden_color> colors = make_input(Input::random, kColors), copy(kColors);
    tintwarden_context *handle = make_handle(library, static_cast<uint32_t>(code));
    const Pass pass{static_cast<Kind>(k), &library, handle, static_cast<uint32_t>(code), colors.data(), copy.data()};
    printf("%zu of %zu colours changed\n", measured_pass(&pass), kColors);
    library.destroy(handle);
    return 0;
}
