// What the benchmarks feed the library: a million records of random 8-bit
// colours, or of a smooth image-like gradient, and the library's calls as a
// host that loads it with dlopen sees them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "tintwarden.h"

inline constexpr size_t kRecords = 1U << 20;

enum class Input { random, gradient };

std::vector<tintwarden_color> make_input(Input input, size_t count = kRecords);

// The library's functions, resolved from the shared object.
struct Library {
    tintwarden_context *(*create)(void);
    int (*destroy)(tintwarden_context *);
    int (*set_filter_type)(tintwarden_context *, uint32_t);
    int (*set_base_color)(tintwarden_context *, const tintwarden_color *);
    int (*filter)(const tintwarden_context *, tintwarden_color *);
    size_t (*filter_colors)(const tintwarden_context *, tintwarden_color *, size_t);
};

// Loads the library at path, or exits with a message.
Library load_library(const char *path);

// A handle for filter_type; codes above 8 get a base colour so that they
// are accepted.
tintwarden_context *make_handle(const Library &library, uint32_t filter_type);

// An empty filter in its own translation unit, called through a pointer:
// the floor of one call.
int empty_filter(const tintwarden_context *handle, tintwarden_color *color);
