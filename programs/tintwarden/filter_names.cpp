/*
 * Finds a filter's code from its exact name or from the code itself, written as a single digit.
 */
#include "filter_names.h"

namespace tintwarden::cli {

std::optional<uint32_t> parse_filter(std::string_view text) {
    for (const FilterName &filter : kFilterNames) {
        if (text == filter.name || (text.size() == 1 && text[0] == static_cast<char>('0' + filter.code))) {
            return filter.code;
        }
    }
    return std::nullopt;
}

}  // namespace tintwarden::cli
