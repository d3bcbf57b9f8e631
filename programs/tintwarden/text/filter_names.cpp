/*
 * Matches a single digit against the table's codes and leaves other text, even "07", to
 * filter_of_spelling; codes above 9 would not match here.
 */
#include "text/filter_names.h"

#include <algorithm>

#include "text/filter_spelling.h"

namespace tintwarden::cli {

std::optional<uint32_t> parse_filter(std::string_view text) {
    const auto *found = std::ranges::find_if(kFilterNames, [text](const FilterName &filter) {
        return text.size() == 1 && text[0] == static_cast<char>('0' + filter.code);
    });
    if (found == kFilterNames.end()) {
        return filter_of_spelling(text);
    }
    return found->code;
}

}  // namespace tintwarden::cli
