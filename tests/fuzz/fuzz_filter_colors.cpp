// Fuzzes the array call: records from the input, against a guard page at
// either end, every filter code; the result must equal the model record by
// record, and every instruction-set variant must equal the portable one.
//
// Input: the last byte gives the filter code (its low four bits) and which
// guard page the records lie against (its top bit); the bytes before it are
// the records' colours.
#include <string.h>

#include "kernels.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzz::GuardedPages pages;
    if (size == 0) {
        return 0;
    }
    const uint8_t settings = data[size - 1];
    const uint32_t code = settings & 0x0f;
    fuzz::Input input(data, size - 1);
    tintwarden_color colors[fuzz::GuardedPages::kCapacity]{};
    size_t count = 0;
    while (!input.empty() && count < fuzz::GuardedPages::kCapacity) {
        const uint16_t r = input.channel(), g = input.channel(), b = input.channel();
        colors[count] = fuzz::host_record(count, r, g, b);
        ++count;
    }
    tintwarden_color *records = pages.records(count, settings & 0x80);
    memcpy(records, colors, count * sizeof colors[0]);

    const tintwarden_color base{};
    tintwarden_context *handle = tintwarden_create();
    tintwarden_set_base_color(handle, &base);
    if (tintwarden_set_filter_type(handle, code) != 0) {
        fuzz::fail("set_filter_type refused a code with a base colour set", base);
    }
    size_t want = 0;
    for (size_t i = 0; i < count; ++i) {
        want += static_cast<size_t>(fuzz::model_filter(code, colors[i]));
    }
    if (tintwarden_filter_colors(handle, records, count) != want) {
        fuzz::fail("filter_colors result", count ? colors[0] : base);
    }
    for (size_t i = 0; i < count; ++i) {
        if (memcmp(&records[i], &colors[i], sizeof colors[i]) != 0) {
            fuzz::fail("filter_colors record", records[i]);
        }
    }
    tintwarden_destroy(handle);

    const tintwarden::Kernels *variants[8] = {};
    const size_t variant_count = tintwarden::supported_kernels(variants, 8);
    tintwarden_color portable[fuzz::GuardedPages::kCapacity]{};
    memcpy(portable, colors, count * sizeof colors[0]);
    const size_t portable_applied = variants[0]->filter_colors(code, portable, count);
    for (size_t v = 1; v < variant_count; ++v) {
        memcpy(records, colors, count * sizeof colors[0]);
        if (variants[v]->filter_colors(code, records, count) != portable_applied ||
            memcmp(records, portable, count * sizeof portable[0]) != 0) {
            fuzz::fail("an instruction-set variant differs from the portable one", count ? portable[0] : base);
        }
    }
    return 0;
}
