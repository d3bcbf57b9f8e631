// Filter names as people type them: in any case, with _ for -, as the C
// header's TINTWARDEN_FILTER_ macros spell them, or nearly right.
#ifndef TINTWARDEN_FILTER_SPELLING_H
#define TINTWARDEN_FILTER_SPELLING_H

#include <stdint.h>

#include <optional>
#include <string_view>

namespace tintwarden::cli {

// The code of the filter that text names: a name from kFilterNames or the
// name of its macro in the C header (with or without TINTWARDEN_FILTER_),
// any letter in either case and any - as _.
std::optional<uint32_t> filter_of_spelling(std::string_view text);

// The name of the one filter that text was most likely meant to name: the
// only one at the least edit distance (at most 2, a swap of two letters
// counting as one edit), or failing that the only one whose name text
// begins.
std::optional<std::string_view> nearest_filter_name(std::string_view text);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_FILTER_SPELLING_H
