#include "text/filter_spelling.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "text/filter_names.h"

namespace tintwarden::cli {

namespace {

// The C header's macro names, less TINTWARDEN_FILTER_, that differ from
// the command's: the header spells desaturate with a double s, and has the
// single s as an alias.
constexpr std::array<std::pair<std::string_view, uint32_t>, 9> kHeaderNames = {{
    {"selective-saturate-red", 1},
    {"selective-saturate-green", 2},
    {"selective-saturate-blue", 3},
    {"selective-dessaturate-red", 4},
    {"selective-dessaturate-green", 5},
    {"selective-dessaturate-blue", 6},
    {"selective-desaturate-red", 4},
    {"selective-desaturate-green", 5},
    {"selective-desaturate-blue", 6},
}};

constexpr std::string_view kHeaderPrefix = "tintwarden-filter-";
constexpr size_t kMaxEdits = 2;

// Lower case with - for _, and the header's prefix dropped.
std::string normalized(std::string_view text) {
    std::string name(text);
    std::ranges::transform(name, name.begin(), [](char c) {
        if (c == '_') {
            return '-';
        }
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (name.starts_with(kHeaderPrefix)) {
        name.erase(0, kHeaderPrefix.size());
    }
    return name;
}

// Every spelling a filter is known by, with its code.
std::vector<std::pair<std::string_view, uint32_t>> known_spellings() {
    std::vector<std::pair<std::string_view, uint32_t>> spellings(kHeaderNames.begin(), kHeaderNames.end());
    std::ranges::transform(kFilterNames, std::back_inserter(spellings),
                           [](const FilterName &filter) { return std::pair(filter.name, filter.code); });
    return spellings;
}

// The edits (insertions, deletions, substitutions and swaps of neighbours)
// that turn a into b, by optimal string alignment.
size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    std::iota(d[0].begin(), d[0].end(), size_t{0});
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t substitution = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + substitution});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

std::string_view name_of(uint32_t code) {
    return std::ranges::find(kFilterNames, code, &FilterName::code)->name;
}

// The code that codes holds, if it holds just one.
std::optional<uint32_t> only_code(std::vector<uint32_t> codes) {
    std::ranges::sort(codes);
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes.size() == 1 ? std::optional(codes[0]) : std::nullopt;
}

}  // namespace

std::optional<uint32_t> filter_of_spelling(std::string_view text) {
    const std::string name = normalized(text);
    for (const auto &[spelling, code] : known_spellings()) {
        if (name == spelling) {
            return code;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> nearest_filter_name(std::string_view text) {
    const std::string name = normalized(text);
    if (name.empty()) {
        return std::nullopt;
    }
    size_t least = kMaxEdits + 1;
    std::vector<uint32_t> nearest;
    std::vector<uint32_t> begun;
    for (const auto &[spelling, code] : known_spellings()) {
        const size_t distance = edit_distance(name, spelling);
        if (distance < least) {
            least = distance;
            nearest.clear();
        }
        if (distance == least) {
            nearest.push_back(code);
        }
        if (spelling.starts_with(name)) {
            begun.push_back(code);
        }
    }
    const std::optional<uint32_t> code = !nearest.empty() ? only_code(nearest) : only_code(begun);
    if (!code) {
        return std::nullopt;
    }
    return name_of(*code);
}

}  // namespace tintwarden::cli
