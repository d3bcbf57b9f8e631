// Fuzzes sequences of operations on one handle and a few records: create,
// settings with any code, base colours set and removed, filters direct and
// dispatched, the generic functions with any channel index, classification,
// statistics and the array call.  After every step the results must match
// the model, the records must match the model's copies, and nothing outside
// red, green and blue may have changed.  Base colours live in a page that
// faults on any access; the records lie against a guard page.
//
// Input: operations from the front; the last byte gives the record count
// (1 to 64) and which guard page they lie against; the bytes before it give
// the records' starting colours.
#include <string.h>

#include "fuzz_support.h"

namespace {

using fuzz::fail;

// Bounds expected_. The fuzz entry reduces the last byte modulo this value and adds 1, so the
// count stays within 1 to 64.
constexpr size_t kMaxRecords = 64;

// What the model remembers of the handle: enough to predict whether a filter code is accepted and
// which filter runs. The defaults describe a newly created handle.
struct ModelHandle {
    uint32_t filter_type = 0;
    bool base_colors_set = false;
};

// Runs each operation twice, on records_ through the library and on expected_ through the model,
// then compares the two. It owns the handle but not the records.
class Session {
public:
    // Needs count from 1 to kMaxRecords, and records already filled, because their starting
    // contents become the model's copies.
    Session(tintwarden_color *records, size_t count, const tintwarden_color *untouchable)
        : records_(records), count_(count), untouchable_(untouchable) {
        for (size_t i = 0; i < count_; ++i) {
            expected_[i] = records_[i];
        }
    }
    ~Session() { tintwarden_destroy(handle_); }
    // A copy would destroy the same handle a second time.
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Each step takes at least one byte, so the loop ends. Checking after each step ties a
    // mismatch to the operation that caused it.
    void run(fuzz::Input &ops) {
        renew_handle();
        while (!ops.empty()) {
            step(ops);
            check_records();
        }
    }

private:
    // Handle and model must be reset together, or later predictions would rest on settings the new
    // handle never received. The records keep their colours. On the first call handle_ is still
    // null.
    void renew_handle() {
        tintwarden_destroy(handle_);
        handle_ = tintwarden_create();
        if (handle_ == nullptr) {
            fail("tintwarden_create returned NULL", tintwarden_color{});
        }
        model_ = ModelHandle{};
    }

    size_t index(fuzz::Input &ops) const { return ops.byte() % count_; }

    // An odd byte gives the faulting page, an even one null. The library may therefore test or
    // store the address, but a read through it stops the run.
    const tintwarden_color *base_address(fuzz::Input &ops) { return ops.byte() & 1 ? untouchable_ : nullptr; }

    static void expect(bool ok, const char *what, const tintwarden_color &color) {
        if (!ok) {
            fail(what, color);
        }
    }

    // The first byte picks the operation and later bytes its arguments. Renumbering cases or
    // changing the order of reads changes what saved inputs do.
    void step(fuzz::Input &ops) {
        switch (ops.byte() % 12) {
            case 0:
                renew_handle();
                break;
            case 1: {
                const uint8_t kind = ops.byte();
                // With the top bit set the code is any 32-bit value. Otherwise it is 0 to 11,
                // which straddles the limit of 8: a kind of 10 gives code 10, accepted only while
                // base colours are set.
                const uint32_t code = kind & 0x80 ? ops.u32() : kind % 12U;
                const int want = code <= 8 || model_.base_colors_set ? 0 : 1;
                expect(tintwarden_set_filter_type(handle_, code) == want, "set_filter_type result", {});
                // A refused code must leave the earlier filter in force, so the model changes only
                // on success.
                if (want == 0) {
                    model_.filter_type = code;
                }
                break;
            }
            case 2: {
                const tintwarden_color *base = base_address(ops);
                expect(tintwarden_set_base_color(handle_, base) == 0, "set_base_color result", {});
                model_.base_colors_set = base != nullptr;
                break;
            }
            case 3: {
                const tintwarden_color *base = base_address(ops);
                // The count may be zero, negative or huge. The model ignores it: the pointer alone
                // decides whether base colours are set.
                const auto count = static_cast<int32_t>(ops.u32());
                expect(tintwarden_set_base_colors(handle_, base, count) == 0, "set_base_colors result", {});
                model_.base_colors_set = base != nullptr;
                break;
            }
            case 4:
                expect(tintwarden_remove_base_color(handle_) == 0, "remove_base_color result", {});
                // The filter code stays as it was. A code such as 9, accepted earlier, still
                // drives the next dispatched filter.
                model_.base_colors_set = false;
                break;
            case 5: {
                const size_t i = index(ops);
                // This also applies the filter to expected_[i], which check_records compares
                // afterwards.
                const int want = fuzz::model_filter(model_.filter_type, expected_[i]);
                expect(tintwarden_filter(handle_, &records_[i]) == want, "tintwarden_filter result", records_[i]);
                break;
            }
            case 6: {
                using Filter = int (*)(const tintwarden_context *, tintwarden_color *);
                // The order must follow the filter codes, since entry n is checked against code n
                // + 1: entry 3, dessaturate red, against code 4. The handle's own filter type
                // plays no part.
                static constexpr Filter kDirect[8] = {
                    tintwarden_filter_selective_saturate_red,      tintwarden_filter_selective_saturate_green,
                    tintwarden_filter_selective_saturate_blue,     tintwarden_filter_selective_dessaturate_red,
                    tintwarden_filter_selective_dessaturate_green, tintwarden_filter_selective_dessaturate_blue,
                    tintwarden_filter_hue_shift_positive,          tintwarden_filter_hue_shift_negative,
                };
                const uint8_t which = ops.byte() % 8;
                const size_t i = index(ops);
                const int want = fuzz::model_filter(which + 1U, expected_[i]);
                expect(kDirect[which](handle_, &records_[i]) == want, "direct filter result", records_[i]);
                break;
            }
            case 7: {
                const uint8_t kind = ops.byte();
                // Small kinds give -1 to 4, so indexes just outside the valid 0 to 2 come up
                // often; the top bit allows any 32-bit value.
                const int channel = kind & 0x80 ? static_cast<int>(ops.u32()) : static_cast<int>(kind % 6) - 1;
                const size_t i = index(ops);
                const bool valid = channel >= 0 && channel <= 2;
                // Kept because the call may change the record, and a report should show the colour
                // that went in.
                const tintwarden_color before = records_[i];
                const int check = valid ? fuzz::model_answers(before).check[channel] : 0;
                switch (kind % 3) {
                    case 0:
                        expect(_tintwarden_filter_selective_saturate_x_check(handle_, &records_[i], channel) == check,
                               "saturate_x_check result", before);
                        break;
                    case 1:
                        // Channels 0 to 2 are codes 1 to 3. For an invalid channel model_filter is
                        // not called, so expected_ stays put and the record must too.
                        expect(_tintwarden_filter_selective_saturate_x(handle_, &records_[i], channel) ==
                                   (valid ? fuzz::model_filter(static_cast<uint32_t>(channel) + 1, expected_[i]) : 0),
                               "saturate_x result", before);
                        break;
                    default:
                        // Channels 0 to 2 are codes 4 to 6 here.
                        expect(_tintwarden_filter_selective_dessaturate_x(handle_, &records_[i], channel) ==
                                   (valid ? fuzz::model_filter(static_cast<uint32_t>(channel) + 4, expected_[i]) : 0),
                               "dessaturate_x result", before);
                        break;
                }
                break;
            }
            case 8: {
                const size_t i = index(ops);
                const tintwarden_color &c = records_[i];
                const fuzz::ModelAnswers want = fuzz::model_answers(c);
                expect(tintwarden_get_num_equalized(handle_, &c) == want.equalized, "num_equalized", c);
                expect(tintwarden_get_num_main(handle_, &c) == want.main, "num_main", c);
                expect(tintwarden_red_is_main(handle_, &c) == want.is_main[0], "red_is_main", c);
                expect(tintwarden_green_is_main(handle_, &c) == want.is_main[1], "green_is_main", c);
                expect(tintwarden_blue_is_main(handle_, &c) == want.is_main[2], "blue_is_main", c);
                // Either any 32-bit value, negatives included, or one within the 16-bit channel
                // range.
                const auto value = static_cast<int32_t>(ops.byte() & 0x80 ? ops.u32() : ops.channel());
                expect(_tintwarden_x_is_main(handle_, &c, value) == fuzz::model_x_is_main(c, value), "x_is_main", c);
                break;
            }
            case 9: {
                const size_t i = index(ops);
                const fuzz::ModelAnswers want = fuzz::model_answers(records_[i]);
                // No channel value or count is -7, so an output left unwritten shows as a
                // mismatch.
                int32_t got[5] = {-7, -7, -7, -7, -7};
                _tintwarden_calc_all_values(&records_[i], &got[0], &got[1], &got[2], &got[3], &got[4]);
                expect(got[0] == want.max && got[1] == want.mid && got[2] == want.min && got[3] == want.num_max &&
                           got[4] == want.num_min,
                       "calc_all_values", records_[i]);
                break;
            }
            case 10: {
                const size_t start = index(ops);
                // The range ends at the last record at most: with 10 records and start 7, length
                // is 0 to 3. Zero is a valid call that must return 0.
                const size_t length = ops.byte() % (count_ - start + 1);
                size_t want = 0;
                for (size_t i = start; i < start + length; ++i) {
                    want += static_cast<size_t>(fuzz::model_filter(model_.filter_type, expected_[i]));
                }
                expect(tintwarden_filter_colors(handle_, records_ + start, length) == want, "filter_colors result",
                       length ? records_[start] : tintwarden_color{});
                break;
            }
            default: {
                const size_t i = index(ops);
                const uint16_t r = ops.channel(), g = ops.channel(), b = ops.channel();
                // Both sides get the new colour, while the host fields keep their values.
                records_[i].red = expected_[i].red = r;
                records_[i].green = expected_[i].green = g;
                records_[i].blue = expected_[i].blue = b;
                break;
            }
        }
    }

    // Compares all records, not just the one used, so a stray write to a neighbour is caught.
    void check_records() {
        for (size_t i = 0; i < count_; ++i) {
            if (memcmp(&records_[i], &expected_[i], sizeof(tintwarden_color)) != 0) {
                fail(records_[i].host_data != expected_[i].host_data ||
                             records_[i].host_extra != expected_[i].host_extra
                         ? "host fields changed"
                         : "record differs from the model",
                     records_[i]);
            }
        }
    }

    tintwarden_color *records_;
    size_t count_;
    const tintwarden_color *untouchable_;
    // Only the first count_ entries are filled.
    tintwarden_color expected_[kMaxRecords];
    // Must start null, because renew_handle destroys the old handle before creating one.
    tintwarden_context *handle_ = nullptr;
    ModelHandle model_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzz::GuardedPages pages;
    if (size == 0) {
        return 0;
    }
    const uint8_t layout = data[size - 1];
    const size_t count = layout % kMaxRecords + 1;
    // Six bytes per record, or all there are. With 100 bytes and a count of 10, 60 are colours and
    // 39 operations; with 30 bytes, 29 are colours and no operation runs.
    const size_t colour_bytes = size - 1 < count * 6 ? size - 1 : count * 6;
    fuzz::Input colours(data + size - 1 - colour_bytes, colour_bytes);
    // The guard-page bit is a multiple of 64, so it does not affect the count.
    tintwarden_color *records = pages.records(count, layout & 0x80);
    for (size_t i = 0; i < count; ++i) {
        // Separate declarations fix the order of the reads, which function arguments would not.
        const uint16_t r = colours.channel(), g = colours.channel(), b = colours.channel();
        records[i] = fuzz::host_record(i, r, g, b);
    }
    fuzz::Input ops(data, size - 1 - colour_bytes);
    Session session(records, count, pages.untouchable());
    session.run(ops);
    return 0;
}
