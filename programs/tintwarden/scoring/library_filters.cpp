/*
 * Builds one handle per entry of kFilterNames and wraps each in a callable that filters a single
 * colour; if any handle can't be made, the whole set is dropped.
 */
#include "scoring/library_filters.h"

#include "text/filter_names.h"

namespace tintwarden::cli {

std::optional<LibraryFilters> LibraryFilters::create() {
    LibraryFilters made;
    for (const FilterName &filter : kFilterNames) {
        Handle owned = make_handle(filter.code);
        if (!owned) {
            return std::nullopt;
        }
        // Taken before owned is moved from. The lambda keeps this bare pointer, so a filter copied
        // out of filters_ must not outlive the handles_ that own the context.
        const tintwarden_context *context = owned.get();
        made.handles_.push_back(std::move(owned));
        made.names_.emplace_back(filter.name);
        made.filters_.push_back({std::string(filter.name), filter.code, [context](sim::Rgb8 color) {
                                     tintwarden_color record{0, color.r, color.g, color.b, 0};
                                     (void)tintwarden_filter(context, &record);
                                     return sim::Rgb8{static_cast<uint8_t>(record.red),
                                                      static_cast<uint8_t>(record.green),
                                                      static_cast<uint8_t>(record.blue)};
                                 }});
    }
    return made;
}

}  // namespace tintwarden::cli
