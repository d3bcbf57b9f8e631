// The library's filters as the colour science scores them.
#ifndef TINTWARDEN_SCORING_LIBRARY_FILTERS_H
#define TINTWARDEN_SCORING_LIBRARY_FILTERS_H

#include <stddef.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tintwarden/sim/score.h>

#include "io/recolor.h"

namespace tintwarden::cli {

// The library's nine filters, code 0 to 8 in order, each applied to a
// record of the 8-bit colour through its own handle.
class LibraryFilters {
public:
    // Empty when memory ran out.
    static std::optional<LibraryFilters> create();

    const std::vector<sim::Filter> &filters() const { return filters_; }
    const std::vector<std::string> &names() const { return names_; }
    const tintwarden_context *handle(size_t code) const { return handles_[code].get(); }

private:
    LibraryFilters() = default;
    std::vector<Handle> handles_;
    std::vector<sim::Filter> filters_;
    std::vector<std::string> names_;
};

// The name of the daltonization reference in every output.
inline constexpr std::string_view kReferenceName = "daltonize";

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_SCORING_LIBRARY_FILTERS_H
