// Numbers and colours as the command's text and JSON show them.
#ifndef TINTWARDEN_TEXT_FORMAT_H
#define TINTWARDEN_TEXT_FORMAT_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tintwarden/sim/color.h>

namespace tintwarden::cli {

// One double through a printf pattern.
std::string formatted(const char *pattern, double value);

// value with up to decimals decimals, trailing zeros dropped but one, and
// never "-0.0".
std::string fixed(double value, int decimals);

// The shortest text that reads back as value: 10, 2.5.
std::string shortest(double value);

// value with two decimals, as the table shows colour differences.
std::string two_decimals(double value);

// A gain as a percentage with one decimal, signed but at zero: +12.5%,
// -3.0%, 0.0%; minus is the sign below zero.
std::string percent(double gain, std::string_view minus = "-");

// percent(gain), or "—" when the gain is undefined.
std::string gain_text(std::optional<double> gain, std::string_view minus = "-");

// A share of the pixels as a percentage: 62.1%, 0.29%; two decimals below
// 1%, and "< 0.01%" for what would round to nothing; never in powers of ten.
std::string share_text(double share);

// A cost (CIEDE2000) as figure shows it, then what a person sees in it:
// below 2 "slight" (under the just noticeable difference side by side),
// below 10 "noticeable", below 25 "another colour", from 25 "another hue";
// "none" when the figure is all zeros.
std::string cost_text(double cost, const std::string &figure);
// The same with two decimals, as the table shows costs.
std::string cost_text(double cost);

// #rrggbb.
std::string hex(sim::Rgb8 color);

// The texts with separator between them.
std::string joined(const std::vector<std::string> &texts, std::string_view separator);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_TEXT_FORMAT_H
