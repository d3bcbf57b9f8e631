// The first step of an adaptation: the key colours moved apart, as the
// viewers see them, within the rules that keep a smooth map possible (see
// adapt.h for the method).
#ifndef TINTWARDEN_SIM_KEY_OPTIMISER_H
#define TINTWARDEN_SIM_KEY_OPTIMISER_H

#include <tintwarden/sim/adapt.h>
#include <tintwarden/sim/difference.h>
#include <tintwarden/sim/simulation.h>

#include "adapt_space.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace tintwarden::sim::adapting {

// Lightness order: a key lighter than another by d stays lighter by
// min(d, kLightnessMargin) times kLightnessKept, or kLightnessKeptLast in a
// last try when pairs are left confused.  Keys less than kLightnessStep
// apart have no order anyone sees, so they may be spread in lightness
// either way.
inline constexpr double kLightnessMargin = 2.0;
inline constexpr double kLightnessKept = 0.5;
inline constexpr double kLightnessKeptLast = 0.125;
inline constexpr double kLightnessStep = 1.0;

// Three viewers at two severities.
inline constexpr size_t kMaxSimulations = 6;

// A key colour at one position: where it is, and how it looks in normal
// vision and to each simulation.
struct Placed {
    Vec at;
    Lab normal;
    std::array<Lab, kMaxSimulations> seen;
    // seen, compressed: far apart there is far apart in CIEDE2000.
    std::array<Vec, kMaxSimulations> seen_at;
};

class KeyOptimiser {
public:
    // Key k moves at most limits[k].
    KeyOptimiser(std::span<const Rgb8> keys, std::span<const double> limits, std::span<const Simulator> simulations,
                 const AdaptSettings &settings, double lightness_kept);

    bool anything_to_do() const { return std::find(active_.begin(), active_.end(), 1) != active_.end(); }

    // The pairs separated one at a time, then coordinate descent on the
    // energy, one colour at a time in palette order, until a whole sweep
    // moves nothing.
    void run();

    // Last, each pair still confused for a simulation gets the cheapest
    // allowed move out of the confused band, by a margin, that the descent
    // may have passed over for the weak pairs' sake; it is kept only when
    // its two keys are then in fewer confused pairs.
    void rescue_confused();
    // The simulations for which pair i, j is confused where the keys are.
    size_t confused_for(size_t i, size_t j) const;
    size_t confused_pairs_of(size_t i) const;

    // Passes over the pairs, each separated on its own; a pair that found no
    // move is tried again only once one of its colours has moved since.
    void separate_pairs();

    Vec origin(size_t i) const { return origin_[i].at; }
    // Whether key i is in a distinct pair some simulation sees confused or
    // weak: the others are to be left where they are.
    bool needs_change(size_t i) const { return needs_change_[i] != 0; }
    // Whether pair i, j was clear for simulation s before any move.
    bool clear(size_t i, size_t j, size_t s) const;
    // For such a pair, the least simulated difference the moves may leave.
    double least_kept(size_t i, size_t j, size_t s) const { return kept_[(i * n_ + j) * sims_.size() + s]; }
    // How much lighter a key that was lighter than another by was stays.
    double lightness_margin(double was) const { return std::min(std::abs(was), kLightnessMargin) * lightness_kept_; }
    Vec position(size_t i) const { return current_[i].at; }

private:
    void set(std::vector<uint8_t> &matrix, size_t i, size_t j, uint8_t value) const;
    bool pair(const std::vector<uint8_t> &matrix, size_t i, size_t j) const { return matrix[i * n_ + j] != 0; }

    bool has_active_pair(size_t i) const;

    // The colour at u, brought into sRGB.
    Placed place(const Vec &u) const;

    // The terms of the energy that involve colour i at p.
    double energy(size_t i, const Placed &p) const;

    // The lightness colour i may take while the others stay: lighter by the
    // margin than those it was lighter than, darker than the others.
    std::pair<double, double> lightness_bounds(size_t i) const;

    // Whether colour i at p breaks a rule against colour j: the cheap
    // rules, then those that take CIEDE2000.
    bool breaks_cheap_rule(size_t i, const Placed &p, const Vec &move_i, size_t j) const;
    bool breaks_difference_rule(size_t i, const Placed &p, size_t j) const;

    // The rules against the colour that last stopped colour i go first,
    // since the moves tried one after another are much alike; then the
    // cheap rules for every other key, then the rest.
    bool allowed(size_t i, const Placed &p) const;

    // Whether clear pair i, j, with colour i at p, keeps the difference it
    // may come to for simulation s.  A pair that was clear by less than
    // kKeptMargin is judged as the palette is seen, on bytes, once it comes
    // close: rounding alone could make it weak.
    bool stays_clear(size_t i, const Placed &p, size_t j, size_t s) const;

    // The least simulated difference of pair i, j, over the simulations that
    // found it confused or weak (the others are held by allowed()).
    // Capped at the target; once it is surely below floor, any value below
    // floor.
    double shortest_seen(size_t i, const Placed &p, size_t j, const Placed &q, double floor = 0.0) const;

    // Moves colour i, colour j or both (in opposite directions) along the
    // directions the viewers still see, each as little as takes the pair
    // to the target, and keeps the cheapest allowed move; failing that, the
    // allowed move that separates the pair most.  False when no allowed
    // move improves the pair.
    bool separate(size_t i, size_t j);

    // Colour k placed at length along direction d from where it is, the
    // step-th (or, if half, half the step-th) length of the pair moves:
    // kept until k moves, since the pairs of one colour try the same moves.
    // Only the places tried are stored, in room reserved for all of a key's,
    // so that the references handed out hold until it moves.
    const Placed &tried(size_t k, size_t d, size_t step, bool half, double length);
    // Key k moves to a place allowed() passed against every key.
    void settle(size_t k, const Placed &p);
    void forget_tried(size_t k);

    // One descent step for colour i along the numerical gradient, halved
    // until it is allowed and lowers the energy; false when none is.
    bool improve(size_t i, double &step);

    size_t n_;
    std::span<const Simulator> sims_;
    // Unit directions (compressed space) for the pair moves, the index of
    // each one's opposite, and the places tried along them (see tried()).
    std::vector<Vec> directions_;
    std::vector<size_t> opposite_;
    // For each key, the places tried; for each slot, its place's index
    // there or kUntried.
    static constexpr uint32_t kUntried = std::numeric_limits<uint32_t>::max();
    std::vector<std::vector<Placed>> tried_;
    std::vector<uint32_t> tried_slot_;
    const AdaptSettings &settings_;
    double target_;
    // The share of a lightness difference (up to kLightnessMargin) kept.
    double lightness_kept_;
    // How far each key may move.
    std::vector<double> limit_;
    std::vector<Placed> origin_;
    std::vector<Placed> current_;
    // n x n: distinct in normal vision; in a pair some simulation finds
    // confused or weak (and either key may move); for each key, whether it
    // is in a pair so found; n x n x simulations: clear for that simulation.
    std::vector<uint8_t> distinct_;
    std::vector<uint8_t> active_;
    std::vector<uint8_t> needs_change_;
    std::vector<uint8_t> clear_;
    // For a clear pair, the least it may come to.
    std::vector<double> kept_;
    // For each colour, the one whose rules last stopped a move of it (n_
    // for none yet); only a hint for allowed().
    mutable std::vector<size_t> last_stopped_by_;
    // For each key, whether its place keeps every rule against every other
    // key.  The rules are symmetric, so a key once settled stays so while
    // the others make allowed moves.  A key starts unsettled when its
    // original colour already breaks a rule as judged (on bytes, say) and
    // settles on its first allowed move.
    std::vector<uint8_t> settled_;
};

}  // namespace tintwarden::sim::adapting

#endif  // TINTWARDEN_SIM_KEY_OPTIMISER_H
