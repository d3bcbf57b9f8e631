/*
 * Turns colour words into 8-bit colours and checks how many there are. add_color_words can be
 * called repeatedly on one vector, line by line or list by list, and check_color_count follows
 * once all are in.
 */
#include "text/color_list.h"

#include <stdint.h>

#include <algorithm>
#include <optional>

#include "text/color_text.h"

namespace tintwarden::cli {

bool add_color_words(std::string_view text, std::vector<sim::Rgb8> &colors, std::string &error) {
    for (std::string_view word : split_color_words(text)) {
        const std::optional<Rgb> color = parse_color(word);
        if (!color) {
            error = not_a_color(word);
            return false;
        }
        // Tested before the casts below, which would turn 256 into 0. Colours added before a bad
        // word stay in the vector.
        if (color->red > 255 || color->green > 255 || color->blue > 255) {
            error = "'" + std::string(word) + "' has a channel above 255";
            return false;
        }
        colors.push_back({static_cast<uint8_t>(color->red), static_cast<uint8_t>(color->green),
                          static_cast<uint8_t>(color->blue)});
    }
    return true;
}

bool check_color_count(const std::vector<sim::Rgb8> &colors, std::string &error) {
    if (colors.empty()) {
        error = "no colours given";
        return false;
    }
    // Counting works on packed copies, (255, 128, 0) becoming 0xFF8000, so colors keeps its order.
    // They are sorted because unique merges only neighbours.
    std::vector<uint32_t> keys(colors.size());
    std::ranges::transform(colors, keys.begin(), [](sim::Rgb8 color) {
        return uint32_t{color.r} << 16 | uint32_t{color.g} << 8 | color.b;
    });
    std::sort(keys.begin(), keys.end());
    const auto distinct = static_cast<size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
    if (distinct > kMaxListedColors) {
        error = std::to_string(distinct) + " distinct colours are more than the " + std::to_string(kMaxListedColors) +
                " that can be scored";
        return false;
    }
    return true;
}

}  // namespace tintwarden::cli
