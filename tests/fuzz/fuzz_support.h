// What the fuzz harnesses share: memory next to guard pages, a reader of the
// input, the model of what every call should do, and a failure that stops
// the fuzzer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tintwarden.h"

namespace fuzz {

// Reports a wrong result and aborts, which libFuzzer records as a crash.
[[noreturn]] void fail(const char *what, const tintwarden_color &color);

// One read-write page between two inaccessible ones, and a page that is
// never accessible: any stray access faults at once.
class GuardedPages {
public:
    GuardedPages();
    ~GuardedPages();
    GuardedPages(const GuardedPages &) = delete;
    GuardedPages &operator=(const GuardedPages &) = delete;

    static constexpr size_t kCapacity = 4096 / sizeof(tintwarden_color);

    // count records against the leading guard page, or against the trailing.
    tintwarden_color *records(size_t count, bool at_end) const;
    // size bytes (at most kBytes) against either guard page.
    unsigned char *bytes(size_t size, bool at_end) const;
    static constexpr size_t kBytes = 4096;
    // An address that faults when read or written: for base colours, which
    // the library must never touch.
    const tintwarden_color *untouchable() const;

private:
    unsigned char *mapping_;
};

// Reads the fuzz input front to back; past its end every read gives zero.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = v << 8 | byte();
        }
        return v;
    }
    // Mostly small values on the 0 to 255 scale, sometimes any 16-bit value.
    uint16_t channel() {
        const uint8_t first = byte();
        return first & 0x80 ? static_cast<uint16_t>((first & 0x7f) << 9 | byte() << 1 | (first & 1))
                            : static_cast<uint16_t>(first << 1 | (byte() & 1));
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t position_ = 0;
};

// The host bytes every record starts with, and checks for, by position.
tintwarden_color host_record(size_t index, uint16_t red, uint16_t green, uint16_t blue);

// What a filter code does to a colour and returns, from the colour-shape
// model on the 0 to 255 scale and the literal rules above it.
int model_filter(uint32_t code, tintwarden_color &color);
// The channel statistics and classification answers, likewise.
struct ModelAnswers {
    int32_t max, mid, min, num_max, num_min;
    int equalized, main;
    int is_main[3];
    int check[3];
};
ModelAnswers model_answers(const tintwarden_color &color);
int model_x_is_main(const tintwarden_color &color, int32_t value);

}  // namespace fuzz
