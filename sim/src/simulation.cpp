/*
 * Simulates how a colour-blind viewer sees a colour, by 3x3 matrices applied in linear light. The
 * Simulator constructor turns either model, at a given severity, into two matrices and a plane
 * normal, so single colours and whole rows share one path that need not know the model. The sRGB
 * forms decode, transform and encode; daltonize also moves what the viewer loses into green and
 * blue.
 */
#include <tintwarden/sim/simulation.h>
#include <tintwarden/sim/srgb.h>

#include <algorithm>
#include <cmath>

#include "models.h"
#include "srgb_tables.h"
#include "samples.h"

namespace tintwarden::sim {

namespace {

// Both name tables are indexed by the value of Viewer, so their order must follow the enum.
constexpr std::array<std::string_view, 3> kViewerNames{"protan", "deutan", "tritan"};
constexpr std::array<std::string_view, 3> kViewerLongNames{"protanopia", "deuteranopia", "tritanopia"};

constexpr size_t index_of(Viewer viewer) { return static_cast<size_t>(viewer); }

// Row by row, as in every Matrix here: entries 0 to 2 give the new red.
constexpr Matrix kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// s * m + (1 - s) * identity.
Matrix mixed_with_identity(const Matrix &m, double s) {
    Matrix out{};
    for (size_t i = 0; i < 9; ++i) {
        // At s = 0 this is the identity and at s = 1 it is m itself; an entry of 0.2 on the
        // diagonal becomes 0.6 at s = 0.5.
        out[i] = s * m[i] + (1.0 - s) * kIdentity[i];
    }
    return out;
}

// Adds the difference the viewer loses to green and blue and leaves red alone. With er = 0.2, eg =
// -0.1 and eb = 0, green gains 0.04 and blue 0.14. Nothing is clamped here, so the result may
// leave 0 to 1.
LinearRgb daltonized(const LinearRgb &original, const LinearRgb &seen) {
    const double er = original.r - seen.r;
    const double eg = original.g - seen.g;
    const double eb = original.b - seen.b;
    return {original.r, original.g + 0.7 * er + eg, original.b + 0.7 * er + eb};
}

// An index rather than a branch: the side of the plane is not predictable
// from one pixel to the next.
[[gnu::always_inline]] inline LinearRgb simulated(const std::array<Matrix, 2> &matrices,
                                                  const std::array<double, 3> &normal, const LinearRgb &c) {
    // A colour on the plane counts as nonnegative. A zero normal therefore picks matrix 0 for
    // every finite colour.
    const bool negative = c.r * normal[0] + c.g * normal[1] + c.b * normal[2] < 0.0;
    const Matrix &m = matrices[negative ? 1 : 0];
    return {m[0] * c.r + m[1] * c.g + m[2] * c.b, m[3] * c.r + m[4] * c.g + m[5] * c.b,
            m[6] * c.r + m[7] * c.g + m[8] * c.b};
}

}  // namespace

std::string_view name(Viewer viewer) { return kViewerNames[index_of(viewer)]; }

std::string_view name(Model model) { return model == Model::machado ? "machado" : "brettel"; }

// Accepts the short or the long name, matched exactly and with case; other text gives nullopt.
std::optional<Viewer> parse_viewer(std::string_view text) {
    const auto *found = std::find_if(kViewers.begin(), kViewers.end(), [text](Viewer viewer) {
        return text == kViewerNames[index_of(viewer)] || text == kViewerLongNames[index_of(viewer)];
    });
    return found == kViewers.end() ? std::nullopt : std::optional<Viewer>(*found);
}

std::optional<Model> parse_model(std::string_view text) {
    if (text == name(Model::machado)) {
        return Model::machado;
    }
    if (text == name(Model::brettel)) {
        return Model::brettel;
    }
    return std::nullopt;
}

LinearRgb apply(const Matrix &m, const LinearRgb &c) {
    return {m[0] * c.r + m[1] * c.g + m[2] * c.b, m[3] * c.r + m[4] * c.g + m[5] * c.b,
            m[6] * c.r + m[7] * c.g + m[8] * c.b};
}

// A step outside 0 to 10 is clamped to the nearest of the 11 matrices. The reference is to the
// static table.
const Matrix &machado_step(Viewer viewer, int step) {
    return detail::kMachado[index_of(viewer)][static_cast<size_t>(std::clamp(step, 0, 10))];
}

// Interpolates entry by entry between the two nearest tenths: severity 0.25 gives step 2 and
// fraction 0.5, halfway between matrices 2 and 3. The severity must not be NaN, which clamp passes
// on; Simulator replaces it first.
Matrix machado_matrix(Viewer viewer, double severity) {
    const double tenths = std::clamp(severity, 0.0, 1.0) * 10.0;
    const int step = static_cast<int>(std::floor(tenths));
    const double fraction = tenths - step;
    const Matrix &low = machado_step(viewer, step);
    if (step >= 10 || fraction == 0.0) {
        return low;
    }
    const Matrix &high = machado_step(viewer, step + 1);
    Matrix out{};
    for (size_t i = 0; i < 9; ++i) {
        out[i] = low[i] + fraction * (high[i] - low[i]);
    }
    return out;
}

const HalfPlanes &brettel_model(Viewer viewer) { return detail::kBrettel[index_of(viewer)]; }

Simulator::Simulator(Viewer viewer, Model model, double severity)
    : viewer_(viewer),
      model_(model),
      severity_(std::isnan(severity) ? 1.0 : std::clamp(severity, 0.0, 1.0)),
      matrices_{kIdentity, kIdentity},
      normal_{0, 0, 0} {
    if (model_ == Model::machado) {
        // Both sides get the same matrix and the normal stays zero, so the plane test has no
        // effect for this model.
        matrices_[0] = matrices_[1] = machado_matrix(viewer_, severity_);
        return;
    }
    const HalfPlanes &planes = brettel_model(viewer_);
    // This model has one pair of matrices per viewer, so severity mixes them with the identity.
    // The plane itself does not move with severity.
    matrices_[0] = mixed_with_identity(planes.nonnegative, severity_);
    matrices_[1] = mixed_with_identity(planes.negative, severity_);
    normal_ = planes.normal;
}

LinearRgb Simulator::simulate(const LinearRgb &color) const { return simulated(matrices_, normal_, color); }

Rgb8 Simulator::simulate(Rgb8 color) const { return encode(simulate(decode(color))); }

// The loss is taken in linear light from the unrounded simulation, so encode rounds only once.
Rgb8 Simulator::daltonize(Rgb8 color) const {
    const LinearRgb original = decode(color);
    return encode(daltonized(original, simulate(original)));
}

// Works in place and writes only the first three samples of each pixel, so alpha keeps its value.
// A width of 0 does nothing.
void Simulator::simulate_row(uint8_t *row, size_t width, PixelLayout layout) const {
    const size_t bytes = pixel_bytes(layout);
    const std::array<Matrix, 2> matrices = matrices_;
    if (!is_16_bit(layout)) {
        // The tables are fetched once per row, which keeps the calls out of the pixel loop.
        const detail::Decode8Table &decode_table = detail::decode8_table();
        const detail::Encode8Table &encode_table = detail::encode8_table();
        for (uint8_t *pixel = row, *end = row + width * bytes; pixel != end; pixel += bytes) {
            const LinearRgb out = simulated(matrices, normal_,
                                            LinearRgb{decode_table[pixel[0]], decode_table[pixel[1]], decode_table[pixel[2]]});
            pixel[0] = detail::encode8(encode_table, out.r);
            pixel[1] = detail::encode8(encode_table, out.g);
            pixel[2] = detail::encode8(encode_table, out.b);
        }
        return;
    }
    const std::vector<double> &decode_table = detail::decode16_table();
    for (uint8_t *pixel = row, *end = row + width * bytes; pixel != end; pixel += bytes) {
        // All three samples are read before any is written, since each output depends on all of
        // them.
        const LinearRgb in{decode_table[load_sample<uint16_t>(pixel)], decode_table[load_sample<uint16_t>(pixel + 2)],
                           decode_table[load_sample<uint16_t>(pixel + 4)]};
        const LinearRgb out = simulated(matrices, normal_, in);
        // store_sample writes as many bytes as the type encode16 returns; that must be 16 bits
        // wide, or the store would run into the next sample.
        store_sample(pixel, encode16(out.r));
        store_sample(pixel + 2, encode16(out.g));
        store_sample(pixel + 4, encode16(out.b));
    }
}

}  // namespace tintwarden::sim
