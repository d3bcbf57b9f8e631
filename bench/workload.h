// What the benchmarks feed the library: a million records of random 8-bit
// colours, or of a smooth image-like gradient, images of random samples in
// every pixel layout, and the library's calls as a host that loads it with
// dlopen sees them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

#include "tintwarden.h"

inline constexpr size_t kRecords = 1U << 20;

enum class Input { random, gradient };

std::vector<tintwarden_color> make_input(Input input, size_t count = kRecords);

// A TINTWARDEN_PIXELS_ layout: pixel size, sample size and the sample index
// of red, green and blue within a pixel.
struct MeasuredLayout {
    const char *name;
    uint32_t code;
    size_t bytes;
    size_t sample;
    std::array<size_t, 3> rgb;
};

inline constexpr std::array<MeasuredLayout, 7> kMeasuredLayouts = {{
    {"RGB8", TINTWARDEN_PIXELS_RGB8, 3, 1, {0, 1, 2}},
    {"RGBA8", TINTWARDEN_PIXELS_RGBA8, 4, 1, {0, 1, 2}},
    {"BGR8", TINTWARDEN_PIXELS_BGR8, 3, 1, {2, 1, 0}},
    {"BGRA8", TINTWARDEN_PIXELS_BGRA8, 4, 1, {2, 1, 0}},
    {"ARGB8", TINTWARDEN_PIXELS_ARGB8, 4, 1, {1, 2, 3}},
    {"RGB16", TINTWARDEN_PIXELS_RGB16, 6, 2, {0, 1, 2}},
    {"RGBA16", TINTWARDEN_PIXELS_RGBA16, 8, 2, {0, 1, 2}},
}};

// A tightly packed width x height image whose every byte is random (fixed
// seed): random 8-bit colours, or random 16-bit samples, and random alpha.
std::vector<unsigned char> make_pixels(const MeasuredLayout &layout, size_t width, size_t height);

// The library's functions, resolved from the shared object.
struct Library {
    tintwarden_context *(*create)(void);
    int (*destroy)(tintwarden_context *);
    int (*set_filter_type)(tintwarden_context *, uint32_t);
    int (*set_base_color)(tintwarden_context *, const tintwarden_color *);
    int (*filter)(const tintwarden_context *, tintwarden_color *);
    size_t (*filter_colors)(const tintwarden_context *, tintwarden_color *, size_t);
    int (*filter_pixels)(const tintwarden_context *, uint32_t, void *, size_t, size_t, size_t, size_t *);
};

// Loads the library at path, or exits with a message.
Library load_library(const char *path);

// A handle for filter_type; codes above 8 get a base colour so that they
// are accepted.
tintwarden_context *make_handle(const Library &library, uint32_t filter_type);

// An empty filter in its own translation unit, called through a pointer:
// the floor of one call.
int empty_filter(const tintwarden_context *handle, tintwarden_color *color);
