/*
 * Gives the harnesses expected results to compare the library with, and memory where a stray
 * access faults. Each model function first tests whether all channels are at most 255: if so it
 * answers from shape_model, otherwise it hands the colour to the literal reference. The models
 * share no state, while a GuardedPages object owns one mapping that its pointers index into until
 * it is destroyed.
 */
#include "fuzz_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>

#include "literal_reference.h"
#include "shape_model.h"

namespace fuzz {

namespace {
// mprotect needs a page-aligned address, so on a system with larger pages the constructor aborts.
// kCapacity and kBytes in the header assume the same 4096.
constexpr size_t kPage = 4096;

bool on_scale(const tintwarden_color &c) { return c.red <= 255 && c.green <= 255 && c.blue <= 255; }
}  // namespace

void fail(const char *what, const tintwarden_color &color) {
    (void)fprintf(stderr, "fuzz check failed: %s on (%u, %u, %u)\n", what, color.red, color.green, color.blue);
    abort();
}

GuardedPages::GuardedPages() {
    // Page 0 and page 2 are the guards, page 1 becomes read-write below, and page 3 backs
    // untouchable().
    void *mapping = mmap(nullptr, 4 * kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED || mprotect(static_cast<unsigned char *>(mapping) + kPage, kPage,
                                          PROT_READ | PROT_WRITE) != 0) {
        perror("guard pages");
        abort();
    }
    mapping_ = static_cast<unsigned char *>(mapping);
}

GuardedPages::~GuardedPages() { munmap(mapping_, 4 * kPage); }

tintwarden_color *GuardedPages::records(size_t count, bool at_end) const {
    unsigned char *page = mapping_ + kPage;
    // With at_end the last record stops exactly at the trailing guard, so count must not exceed
    // kCapacity.
    return reinterpret_cast<tintwarden_color *>(at_end ? page + kPage - count * sizeof(tintwarden_color) : page);
}

unsigned char *GuardedPages::bytes(size_t size, bool at_end) const {
    unsigned char *page = mapping_ + kPage;
    return at_end ? page + kPage - size : page;
}

const tintwarden_color *GuardedPages::untouchable() const {
    return reinterpret_cast<const tintwarden_color *>(mapping_ + 3 * kPage);
}

tintwarden_color host_record(size_t index, uint16_t red, uint16_t green, uint16_t blue) {
    tintwarden_color c;
    // The odd multiplier gives every index a different value, so a record moved to another
    // position shows.
    c.host_data = 0x5a5a5a5a00000000ULL ^ (index * 0x9e3779b97f4a7c15ULL);
    c.red = red;
    c.green = green;
    c.blue = blue;
    c.host_extra = static_cast<uint16_t>(0xa55a ^ index);
    return c;
}

int model_filter(uint32_t code, tintwarden_color &color) {
    if (!on_scale(color)) {
        return literal::filter(code, &color);
    }
    const ShapeModel m = shape_model(color.red, color.green, color.blue);
    uint16_t *channels[3] = {&color.red, &color.green, &color.blue};
    if (code >= 1 && code <= 6) {
        // Code 5 gives channel 1, green, and being above 3 sets it to 0.
        const size_t channel = (code - 1) % 3;
        if (!m.selective_acts[channel]) {
            return 0;
        }
        *channels[channel] = code <= 3 ? 255 : 0;
        return 1;
    }
    if (code == 7 || code == 8) {
        // Copies are needed because the channels are overwritten in turn: (10, 20, 30) becomes
        // (30, 10, 20) under code 7 and (20, 30, 10) under code 8.
        const uint16_t r = color.red, g = color.green, b = color.blue;
        if (r == g && g == b) {
            return 0;
        }
        color.red = code == 7 ? b : g;
        color.green = code == 7 ? r : b;
        color.blue = code == 7 ? g : r;
        return 1;
    }
    return 0;
}

ModelAnswers model_answers(const tintwarden_color &color) {
    ModelAnswers a{};
    if (!on_scale(color)) {
        literal::calc_all_values(&color, &a.max, &a.mid, &a.min, &a.num_max, &a.num_min);
        a.equalized = literal::get_num_equalized(&color);
        a.main = literal::get_num_main(&color);
        const uint16_t values[3] = {color.red, color.green, color.blue};
        for (int c = 0; c < 3; ++c) {
            a.is_main[c] = literal::x_is_main(&color, values[c]);
            a.check[c] = literal::selective_check(&color, c);
        }
        return a;
    }
    const ShapeModel m = shape_model(color.red, color.green, color.blue);
    // Positional, so it must follow the member order of ModelAnswers; the loop fills the two
    // arrays.
    a = {m.max, m.mid, m.min, m.num_max, m.num_min, m.equalized, m.main_count, {}, {}};
    for (size_t c = 0; c < 3; ++c) {
        a.is_main[c] = m.is_main[c];
        a.check[c] = m.selective_acts[c];
    }
    return a;
}

int model_x_is_main(const tintwarden_color &color, int32_t value) {
    if (!on_scale(color)) {
        return literal::x_is_main(&color, value);
    }
    const ShapeModel m = shape_model(color.red, color.green, color.blue);
    // Here even a value that no channel holds counts as main.
    if (m.every_value_main) {
        return 1;
    }
    const uint16_t values[3] = {color.red, color.green, color.blue};
    for (size_t c = 0; c < 3; ++c) {
        if (m.is_main[c] && value == values[c]) {
            return 1;
        }
    }
    return 0;
}

}  // namespace fuzz
