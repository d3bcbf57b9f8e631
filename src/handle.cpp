// The handle, its settings and the dispatching call.
#include <stdlib.h>

#include <array>

#include "context.h"
#include "filters.h"
#include "kernels.h"

using namespace tintwarden;

// Keeps the settings of a handle and applies its chosen filter to single colours. Creation picks
// the kernels once; the setters store a filter code and a borrowed pointer to base colours,
// returning 1 when refused, else 0. Each tintwarden_filter call reads the code afresh and jumps
// through a table built at compile time. Base colours must be set before a code beyond that table,
// or the code is refused.
static_assert(sizeof(tintwarden_color) == 16);
static_assert(offsetof(tintwarden_color, host_data) == 0);
// Red to host_extra fill 8 bytes without a gap, which the vector kernels load as one piece.
static_assert(offsetof(tintwarden_color, red) == 8);
static_assert(offsetof(tintwarden_color, green) == 10);
static_assert(offsetof(tintwarden_color, blue) == 12);
static_assert(offsetof(tintwarden_color, host_extra) == 14);

namespace {

int store_base_colors(tintwarden_context *handle, const tintwarden_color *colors, int32_t count) {
    if (handle == nullptr) {
        return 1;
    }
    // Only the pointer is kept, so the colours stay the caller's to keep alive and to free.
    handle->base_colors = colors;
    handle->num_base_colors = count;
    return 0;
}

}  // namespace

tintwarden_context *tintwarden_create(void) {
    auto *handle = static_cast<tintwarden_context *>(malloc(sizeof(tintwarden_context)));
    // malloc leaves the memory unset, so the whole struct is assigned here; a failed allocation
    // returns null.
    if (handle != nullptr) {
        *handle = tintwarden_context{0, nullptr, 0, best_kernels()};
    }
    return handle;
}

int tintwarden_destroy(tintwarden_context *handle) {
    free(handle);
    return 0;
}

int tintwarden_set_filter_type(tintwarden_context *handle, uint32_t filter_type) {
    // Codes beyond the table are reserved for hosts that set base colours.
    if (handle == nullptr || (filter_type > kLastFilterCode && handle->base_colors == nullptr)) {
        return 1;
    }
    handle->filter_type = filter_type;
    return 0;
}

int tintwarden_set_base_color(tintwarden_context *handle, const tintwarden_color *color) {
    return store_base_colors(handle, color, 1);
}

int tintwarden_set_base_colors(tintwarden_context *handle, const tintwarden_color *colors,
                               int32_t count) {
    return store_base_colors(handle, colors, count);
}

int tintwarden_remove_base_color(tintwarden_context *handle) {
    return store_base_colors(handle, nullptr, 0);
}

namespace {

// Each filter in a function of its own, reached through one table jump:
// inlined into one switch, every case would pay for the registers the
// largest needs.
using ColorFilter = int (*)(tintwarden_color &) noexcept;

template <class Filter>
int apply_filter(tintwarden_color &color) noexcept {
    return filter_color(Filter{}, color);
}

using FilterTable = std::array<ColorFilter, kLastFilterCode + 1>;

constexpr FilterTable filter_table() noexcept {
    FilterTable table{};
    for (uint32_t code = 0; code < table.size(); ++code) {
        // Takes the function's address without calling it; code 0 gets the NoFilter version, so no
        // entry is null.
        table[code] = visit_filter(code, [](auto filter) -> ColorFilter { return apply_filter<decltype(filter)>; });
    }
    return table;
}

constexpr FilterTable kFilterTable = filter_table();

}  // namespace

int tintwarden_filter(const tintwarden_context *handle, tintwarden_color *color) {
    if (handle == nullptr) {
        return 0;
    }
    const uint32_t code = handle->filter_type;
    // The handle may hold a reserved code, so the bound is tested before indexing: kLastFilterCode
    // is the last valid index, and one more returns 0 with the colour unread.
    return code < kFilterTable.size() ? kFilterTable[code](*color) : 0;
}
