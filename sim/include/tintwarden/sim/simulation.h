// Simulating how a viewer with a colour-vision deficiency sees sRGB colours:
// Machado, Oliveira & Fernandes 2009, or Viénot, Brettel & Mollon 1999
// (protan, deutan) with Brettel, Viénot & Mollon 1997 (tritan).
#ifndef TINTWARDEN_SIM_SIMULATION_H
#define TINTWARDEN_SIM_SIMULATION_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <optional>
#include <string_view>

#include "color.h"

namespace tintwarden::sim {

// The cone type that is missing (at severity 1) or shifted.
enum class Viewer : uint8_t { protan, deutan, tritan };
inline constexpr std::array<Viewer, 3> kViewers{Viewer::protan, Viewer::deutan, Viewer::tritan};

enum class Model : uint8_t {
    // Machado 2009: eleven published matrices a type, severities 0 to 1 in
    // steps of 0.1, interpolated element by element between two steps.
    machado,
    // Viénot 1999 (protan, deutan) and Brettel 1997 (tritan) for the
    // dichromacy; severity s mixes s * simulated + (1 - s) * original in
    // linear RGB.
    brettel,
};

// "protan", "deutan", "tritan"; "machado", "brettel".
std::string_view name(Viewer viewer);
std::string_view name(Model model);
// Those names, and for viewers also "protanopia", "deuteranopia" and
// "tritanopia"; nothing else (no other case, no abbreviation).
std::optional<Viewer> parse_viewer(std::string_view text);
std::optional<Model> parse_model(std::string_view text);

// Row-major, out = M * (r, g, b), on linear RGB.
using Matrix = std::array<double, 9>;
LinearRgb apply(const Matrix &m, const LinearRgb &c);

// The published Machado 2009 matrix of a type at severity step / 10,
// step 0 to 10 (clamped).
const Matrix &machado_step(Viewer viewer, int step);
// Machado at any severity in [0, 1] (clamped): the two neighbouring steps
// mixed element by element, a published step exactly at its severity.
Matrix machado_matrix(Viewer viewer, double severity);

// The dichromat model of the brettel choice: the first matrix applies where
// dot(rgb, normal) >= 0, the second elsewhere.  For protan and deutan both
// are Viénot's one matrix and the normal is zero.
struct HalfPlanes {
    Matrix nonnegative;
    Matrix negative;
    std::array<double, 3> normal;
};
const HalfPlanes &brettel_model(Viewer viewer);

// One viewer, model and severity, made once and used for any number of
// colours.  It never changes after construction, so any number of threads
// may use one at once.
class Simulator {
public:
    // severity is clamped to [0, 1]; NaN counts as 1 (the dichromacy).
    Simulator(Viewer viewer, Model model, double severity = 1.0);

    Viewer viewer() const { return viewer_; }
    Model model() const { return model_; }
    double severity() const { return severity_; }

    // The simulated colour in linear light, unclamped.
    LinearRgb simulate(const LinearRgb &color) const;
    // Decoded, simulated, clamped and encoded, rounded to the nearest byte.
    Rgb8 simulate(Rgb8 color) const;

    // Simulates width pixels in place, exactly as simulate(Rgb8) for 8-bit
    // samples; 16-bit samples decode v / 65535 and encode rounded to
    // 16 bits.  Alpha keeps its value bit for bit.
    void simulate_row(uint8_t *row, size_t width, PixelLayout layout) const;

    // Fidaner, Lin & Ozguven 2005's daltonization for this viewer:
    // error = original - simulate(original) in linear RGB (unclamped),
    // original + (0, 0.7 e.r + e.g, 0.7 e.r + e.b), clamped and encoded.
    Rgb8 daltonize(Rgb8 color) const;

private:
    Viewer viewer_;
    Model model_;
    double severity_;
    // The severity is folded into the matrices: the first applies where
    // dot(rgb, normal_) >= 0, the second elsewhere (both the same but for
    // brettel tritan).
    std::array<Matrix, 2> matrices_;
    std::array<double, 3> normal_;
};

}  // namespace tintwarden::sim

#endif  // TINTWARDEN_SIM_SIMULATION_H
