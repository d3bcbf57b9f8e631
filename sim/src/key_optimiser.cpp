/*
 * Moves key colours so that pairs which are distinct in normal sight but too close in a simulated
 * viewer's sight come apart. The constructor classifies every pair; run then pushes pairs apart
 * one by one, refines single keys by gradient descent and finally retries the pairs still
 * confused. Candidates are built by place, vetted by allowed and committed by settle. All steps
 * share current_, the present places, and the rules compare them with origin_, the starting ones.
 * Positions are vectors in a compressed Lab space with lightness first.
 */
#include "key_optimiser.h"

#include <tintwarden/sim/srgb.h>

#include "ciede2000.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tintwarden::sim::adapting {

namespace {

// Optimisation.  Pairs are pushed to weak + kTargetMargin, a little above
// the band edge so that the table's interpolation does not drop them back.
constexpr double kTargetMargin = 1.5;
// A clear pair stays clear by this much (or as much as it was), so that
// rounding to bytes cannot make it weak.
constexpr double kKeptMargin = 0.5;
// The spring to the original colour, against the squared shortfall.
constexpr double kSpring = 0.01;
// Step lengths in the compressed space (about CIEDE2000 units).
constexpr double kFirstStep = 2.0;
constexpr double kLongestStep = 4.0;
// Starting from 2.0, improve tries seven lengths before it gives up: 2, 1, 0.5 and so on down to
// 0.03125, as the next half is below this limit.
constexpr double kShortestStep = 0.02;
constexpr double kGradientStep = 0.05;
constexpr int kMaxSweeps = 10;
// Pair moves: passes over the pairs, the first step and its growth along a
// direction, and the least gain in the simulated difference worth a move
// that does not reach the target.
constexpr int kPairPasses = 2;
constexpr double kPairFirstStep = 0.5;
constexpr double kPairStepGrowth = 1.5;
constexpr double kLeastGain = 0.25;
// A pair left confused is moved out of the confused band by this much.
constexpr double kRescueMargin = 2.0;
// The lengths a pair move tries.
constexpr size_t kPairSteps = [] {
    // Counts 0.5, 0.75, 1.125 and so on up to kMaxMove. The loop in separate must walk the same
    // sequence, because the count also sizes the cache behind tried.
    size_t count = 0;
    double step = kPairFirstStep;
    while (step <= kMaxMove) {
        ++count;
        step *= kPairStepGrowth;
    }
    return count;
}();
// Two key colours' moves differ by at most this times their distance.
constexpr double kKeyStretch = 1.0;

// Whether two colours are surely at least bound apart in CIEDE2000 without
// computing it: their compressed distance is over twice the bound, or the
// lightness term alone passes it (with a margin for rounding).
bool surely_apart(const Vec &x, const Vec &y, double bound) {
    // False means undecided, not close. The lightness weight in CIEDE2000 is at least 1, so the
    // term cannot exceed the plain difference in L; the first comparison skips computing it where
    // it could not pass. For the second test, a bound of 5 needs a compressed distance above 10.
    if (std::abs(x.x - y.x) > bound && ciede2000_lightness_term({x.x, 0.0, 0.0}, {y.x, 0.0, 0.0}) > bound * (1.0 + 1e-9)) {
        return true;
    }
    return norm_squared(x - y) > 4.0 * bound * bound;
}

// Whether ciede2000(x, y) >= bound, computing it only when its bounds
// cannot tell.
bool at_least(const Lab &x, const Lab &y, double bound) {
    const Ciede2000Range range = ciede2000_range(x, y);
    if (range.surely_at_least(bound) || range.surely_below(bound)) {
        return range.surely_at_least(bound);
    }
    return ciede2000(x, y) >= bound;
}

// The directions the viewers still see: lightness with blue-yellow (b) for
// protans and deutans, lightness with red-green (a) for tritans, each axis
// and the diagonals between them; with both kinds of viewer, the
// diagonals of a and b too.
std::vector<Vec> pair_directions(std::span<const Simulator> simulations) {
    // One kind of viewer gives 8 directions, both kinds give 18. Every direction has its exact
    // negative in the list, which the constructor relies on when it fills opposite_.
    bool sees_b = false;
    bool sees_a = false;
    for (const Simulator &sim : simulations) {
        (sim.viewer() == Viewer::tritan ? sees_a : sees_b) = true;
    }
    // Makes the diagonals unit vectors, so that a step length means the same distance along every
    // direction.
    const double h = std::sqrt(0.5);
    std::vector<Vec> out{{1, 0, 0}, {-1, 0, 0}};
    const auto plane = [&](Vec axis) {
        out.insert(out.end(), {axis, -1.0 * axis, Vec{h, 0, 0} + h * axis, Vec{h, 0, 0} - h * axis,
                               Vec{-h, 0, 0} + h * axis, Vec{-h, 0, 0} - h * axis});
    };
    if (sees_b) {
        plane({0, 0, 1});
    }
    if (sees_a) {
        plane({0, 1, 0});
    }
    if (sees_a && sees_b) {
        out.insert(out.end(), {Vec{0, h, h}, Vec{0, h, -h}, Vec{0, -h, h}, Vec{0, -h, -h}});
    }
    return out;
}

}  // namespace

// limits holds one entry per key, the farthest it may move; zero pins it. The number of
// simulations may not exceed kMaxSimulations, the size of the per-key arrays.
KeyOptimiser::KeyOptimiser(std::span<const Rgb8> keys, std::span<const double> limits, std::span<const Simulator> simulations,
                           const AdaptSettings &settings, double lightness_kept)
    : n_(keys.size()), sims_(simulations), settings_(settings), target_(settings.weak + kTargetMargin),
      lightness_kept_(lightness_kept), limit_(limits.begin(), limits.end()) {
    // Which pairs are clear is judged as the palette is seen: each
    // simulated colour rounded to bytes.
    std::vector<std::array<Lab, kMaxSimulations>> seen_as_bytes(n_);
    for (size_t k = 0; k < n_; ++k) {
        const Lab lab = lab_of(decode(keys[k]));
        // The origin goes through place like every later candidate, so both carry the same
        // clipping and round trip and can be compared directly.
        origin_.push_back(place(compressed(lab)));
        for (size_t s = 0; s < sims_.size(); ++s) {
            seen_as_bytes[k][s] = lab_of(decode(sims_[s].simulate(keys[k])));
        }
    }
    current_ = origin_;
    // n_ is no valid key, so it stands for "nothing has stopped this key yet".
    last_stopped_by_.assign(n_, n_);
    directions_ = pair_directions(sims_);
    for (const Vec &d : directions_) {
        const auto found = std::find_if(directions_.begin(), directions_.end(), [&](const Vec &e) {
            return e.x == -d.x && e.y == -d.y && e.z == -d.z;
        });
        // The index is used unchecked by separate, so a direction without its negative would lead
        // past the end of the list.
        opposite_.push_back(static_cast<size_t>(found - directions_.begin()));
    }
    const size_t s_count = sims_.size();
    distinct_.assign(n_ * n_, 0);
    clear_.assign(n_ * n_ * s_count, 0);
    kept_.assign(n_ * n_ * s_count, 0.0);
    active_.assign(n_ * n_, 0);
    needs_change_.assign(n_, 0);
    for (size_t i = 0; i < n_; ++i) {
        for (size_t j = i + 1; j < n_; ++j) {
            // Pairs that were not distinct to begin with keep zeros in all tables: they are
            // neither pushed apart nor protected.
            if (ciede2000(origin_[i].normal, origin_[j].normal) < settings_.distinct) {
                continue;
            }
            set(distinct_, i, j, 1);
            bool pair_needs_change = false;
            for (size_t s = 0; s < s_count; ++s) {
                const double seen = ciede2000(seen_as_bytes[i][s], seen_as_bytes[j][s]);
                const bool seen_clear = seen >= settings_.weak;
                clear_[(i * n_ + j) * s_count + s] = seen_clear;
                clear_[(j * n_ + i) * s_count + s] = seen_clear;
                // What a clear pair must keep. If weak were 10, a pair seen at 10.2 would have to
                // keep 10.2, while one seen at 30 would have to keep just 10.5.
                kept_[(i * n_ + j) * s_count + s] = kept_[(j * n_ + i) * s_count + s] =
                    std::min(seen, settings_.weak + kKeptMargin);
                pair_needs_change = pair_needs_change || !seen_clear;
            }
            if (pair_needs_change) {
                needs_change_[i] = needs_change_[j] = 1;
            }
            // A pair whose keys are both pinned is still marked as needing change but never
            // becomes active, since no move could help it.
            if (pair_needs_change && (limit_[i] > 0.0 || limit_[j] > 0.0)) {
                set(active_, i, j, 1);
            }
        }
    }
    settled_.resize(n_);
    for (size_t k = 0; k < n_; ++k) {
        // Must come after the pair tables are filled, because allowed reads them. A key that fails
        // a rule where it stands is checked again by separate even when it stays put.
        settled_[k] = allowed(k, current_[k]) ? 1 : 0;
    }
}

// separate_pairs has to run first: it sizes the cache that settle clears in the later stages.
void KeyOptimiser::run() {
    separate_pairs();
    std::vector<double> step(n_, kFirstStep);
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        bool moved = false;
        for (size_t i = 0; i < n_; ++i) {
            if (limit_[i] > 0.0 && has_active_pair(i)) {
                // improve stands left of the "or", so it runs even when an earlier key has already
                // moved in this sweep.
                moved = improve(i, step[i]) || moved;
            }
        }
        if (!moved) {
            break;
        }
    }
    rescue_confused();
}

void KeyOptimiser::rescue_confused() {
    const double usual = target_;
    // Aims lower for pairs the earlier stages could not bring to the full target: if weak were 10,
    // at 7 instead of 11.5. separate and shortest_seen read target_, so the usual value has to be
    // put back at the end.
    target_ = settings_.weak / 2.0 + kRescueMargin;
    for (size_t i = 0; i < n_; ++i) {
        for (size_t j = i + 1; j < n_; ++j) {
            if (!pair(active_, i, j) || confused_for(i, j) == 0) {
                continue;
            }
            const size_t before = confused_pairs_of(i) + confused_pairs_of(j);
            const Placed was_i = current_[i];
            const Placed was_j = current_[j];
            const std::array<uint8_t, 2> was_settled{settled_[i], settled_[j]};
            // A move that frees this pair may confuse others. Unless the count over both keys
            // drops, the move is undone, including the settled flags and the cached places, which
            // started from the abandoned positions.
            if (separate(i, j) && confused_pairs_of(i) + confused_pairs_of(j) >= before) {
                current_[i] = was_i;
                current_[j] = was_j;
                settled_[i] = was_settled[0];
                settled_[j] = was_settled[1];
                forget_tried(i);
                forget_tried(j);
            }
        }
    }
    target_ = usual;
}

size_t KeyOptimiser::confused_for(size_t i, size_t j) const {
    size_t count = 0;
    for (size_t s = 0; s < sims_.size(); ++s) {
        // Confused means below half of weak; each simulation in which that holds adds one.
        count += ciede2000(current_[i].seen[s], current_[j].seen[s]) < settings_.weak / 2.0;
    }
    return count;
}

size_t KeyOptimiser::confused_pairs_of(size_t i) const {
    size_t count = 0;
    for (size_t j = 0; j < n_; ++j) {
        if (pair(active_, i, j)) {
            count += confused_for(i, j);
        }
    }
    return count;
}

void KeyOptimiser::separate_pairs() {
    tried_.resize(n_);
    tried_slot_.assign(n_ * directions_.size() * kPairSteps * 2, kUntried);
    std::vector<size_t> moves_of(n_, 0);
    // Holds the sum of both keys' move counts at the last failure. The counts never fall, so an
    // equal sum means neither key has moved since and the pair is skipped. The initial maximum
    // matches no real sum.
    std::vector<size_t> failed_at(n_ * n_, std::numeric_limits<size_t>::max());
    for (int pass = 0; pass < kPairPasses; ++pass) {
        bool moved = false;
        for (size_t i = 0; i < n_; ++i) {
            for (size_t j = i + 1; j < n_; ++j) {
                if (!pair(active_, i, j) || failed_at[i * n_ + j] == moves_of[i] + moves_of[j]) {
                    continue;
                }
                if (separate(i, j)) {
                    ++moves_of[i];
                    ++moves_of[j];
                    moved = true;
                } else {
                    failed_at[i * n_ + j] = moves_of[i] + moves_of[j];
                }
            }
        }
        if (!moved) {
            break;
        }
    }
}

bool KeyOptimiser::clear(size_t i, size_t j, size_t s) const {
    return pair(distinct_, i, j) && clear_[(i * n_ + j) * sims_.size() + s] != 0;
}

// Writes both halves of the matrix, so a lookup gives the same answer for (i, j) and (j, i).
void KeyOptimiser::set(std::vector<uint8_t> &matrix, size_t i, size_t j, uint8_t value) const {
    matrix[i * n_ + j] = value;
    matrix[j * n_ + i] = value;
}

bool KeyOptimiser::has_active_pair(size_t i) const {
    for (size_t j = 0; j < n_; ++j) {
        if (pair(active_, i, j)) {
            return true;
        }
    }
    return false;
}

// Clipping to the displayable range can shift the point, so the result's at may differ from u.
// Lengths and limits have to be measured on at, not on the position asked for.
Placed KeyOptimiser::place(const Vec &u) const {
    const LinearRgb linear = clipped(linear_of(expanded(u)));
    Placed p;
    p.normal = lab_of(linear);
    p.at = compressed(p.normal);
    for (size_t s = 0; s < sims_.size(); ++s) {
        p.seen[s] = lab_of(clipped(sims_[s].simulate(linear)));
        p.seen_at[s] = compressed(p.seen[s]);
    }
    return p;
}

// The cost of having key i at p while the others stay. A key 5 units from its origin with one pair
// 2 short of the target costs 0.01 * 25 + 2 * 2 = 4.25. Pairs at or beyond the target add nothing,
// so skipping them early does not change the sum.
double KeyOptimiser::energy(size_t i, const Placed &p) const {
    double sum = kSpring * norm_squared(p.at - origin_[i].at);
    for (size_t j = 0; j < n_; ++j) {
        if (!pair(active_, i, j)) {
            continue;
        }
        for (size_t s = 0; s < sims_.size(); ++s) {
            if (surely_apart(p.seen_at[s], current_[j].seen_at[s], target_) ||
                ciede2000_range(p.seen[s], current_[j].seen[s]).surely_at_least(target_)) {
                continue;
            }
            const double shortfall = target_ - ciede2000(p.seen[s], current_[j].seen[s]);
            if (shortfall > 0.0) {
                sum += shortfall * shortfall;
            }
        }
    }
    return sum;
}

// The lightness range in which key i keeps its original order with the other keys, measured
// against their present places. Keys that began closer than kLightnessStep set no bound. The range
// can be empty, with lowest above highest.
std::pair<double, double> KeyOptimiser::lightness_bounds(size_t i) const {
    double lowest = 0.0;
    double highest = 100.0;
    for (size_t j = 0; j < n_; ++j) {
        const double was = origin_[i].normal.L - origin_[j].normal.L;
        if (std::abs(was) < kLightnessStep) {
            continue;
        }
        const double margin = lightness_margin(was);
        if (j != i && was > 0.0) {
            lowest = std::max(lowest, current_[j].normal.L + margin);
        } else if (j != i && was < 0.0) {
            highest = std::min(highest, current_[j].normal.L - margin);
        }
    }
    return {lowest, highest};
}

bool KeyOptimiser::breaks_cheap_rule(size_t i, const Placed &p, const Vec &move_i, size_t j) const {
    const double was = origin_[i].normal.L - origin_[j].normal.L;
    const double now = p.normal.L - current_[j].normal.L;
    const double margin = lightness_margin(was);
    // The difference in lightness must stay on the side where it began and at least margin away
    // from zero.
    if (std::abs(was) >= kLightnessStep && ((was > 0.0 && now < margin) || (was < 0.0 && now > -margin))) {
        return true;
    }
    // Moves that differ much over a short distance could not be
    // carried by a smooth field.
    const Vec move_j = current_[j].at - origin_[j].at;
    // Compared as squares to avoid roots. With a stretch of 1, two keys that began 6 apart may
    // have moves that differ by up to 6.
    return norm_squared(move_i - move_j) > kKeyStretch * kKeyStretch * norm_squared(origin_[i].at - origin_[j].at);
}

// Holds for pairs that began distinct: they must stay distinct in normal sight, and clear in each
// simulation where they were clear.
bool KeyOptimiser::breaks_difference_rule(size_t i, const Placed &p, size_t j) const {
    if (!pair(distinct_, i, j)) {
        return false;
    }
    if (!surely_apart(p.at, current_[j].at, settings_.distinct) &&
        !at_least(p.normal, current_[j].normal, settings_.distinct)) {
        return true;
    }
    for (size_t s = 0; s < sims_.size(); ++s) {
        if (clear_[(i * n_ + j) * sims_.size() + s] != 0 && !stays_clear(i, p, j, s)) {
            return true;
        }
    }
    return false;
}

bool KeyOptimiser::allowed(size_t i, const Placed &p) const {
    const Vec move_i = p.at - origin_[i].at;
    // The small slack admits a move that improve has scaled to exactly the limit and rounding has
    // left a trifle longer.
    if (norm(move_i) > limit_[i] + 1e-9) {
        return false;
    }
    // Tries the key that caused the last refusal first, as a shortcut. The result does not depend
    // on it, since the loops below go through all other keys anyway.
    const size_t last = last_stopped_by_[i];
    if (last < n_ && (breaks_cheap_rule(i, p, move_i, last) || breaks_difference_rule(i, p, last))) {
        return false;
    }
    for (size_t j = 0; j < n_; ++j) {
        // The inexpensive rules are checked against every key before any colour difference is
        // computed.
        if (j != i && breaks_cheap_rule(i, p, move_i, j)) {
            last_stopped_by_[i] = j;
            return false;
        }
    }
    for (size_t j = 0; j < n_; ++j) {
        if (j != i && breaks_difference_rule(i, p, j)) {
            last_stopped_by_[i] = j;
            return false;
        }
    }
    return true;
}

bool KeyOptimiser::stays_clear(size_t i, const Placed &p, size_t j, size_t s) const {
    const double roomy = settings_.weak + kKeptMargin;
    if (surely_apart(p.seen_at[s], current_[j].seen_at[s], roomy) || at_least(p.seen[s], current_[j].seen[s], roomy)) {
        return true;
    }
    const double kept = kept_[(i * n_ + j) * sims_.size() + s];
    // Here the pair is closer than roomy. One that began with that much room may not lose it and
    // is refused; one that began closer is measured again, rounded to bytes, against what it had.
    if (kept >= roomy) {
        return false;
    }
    const auto seen_as_bytes = [&](const Placed &q) {
        // Takes the same route as the constructor's judgement, bytes before and after the
        // simulation, so the value can be compared with kept.
        return lab_of(decode(sims_[s].simulate(encode(clipped(linear_of(q.normal))))));
    };
    return at_least(seen_as_bytes(p), seen_as_bytes(current_[j]), kept);
}

// The smallest simulated difference between i at p and j at q, never more than target_. Once it
// falls below floor the search ends, so such a result says just that the floor was missed and is
// not the true minimum.
double KeyOptimiser::shortest_seen(size_t i, const Placed &p, size_t j, const Placed &q, double floor) const {
    double shortest = target_;
    for (size_t s = 0; s < sims_.size() && shortest >= floor; ++s) {
        // Simulations in which the pair began clear are left out: allowed protects them, and they
        // need no push.
        if (clear_[(i * n_ + j) * sims_.size() + s] != 0 || surely_apart(p.seen_at[s], q.seen_at[s], target_)) {
            continue;
        }
        const Ciede2000Range range = ciede2000_range(p.seen[s], q.seen[s]);
        if (range.surely_below(floor)) {
            return -1.0;
        }
        if (!range.surely_at_least(target_)) {
            shortest = std::min(shortest, ciede2000(p.seen[s], q.seen[s]));
        }
    }
    return shortest;
}

// Returns true if at least one of the two keys was moved. A move that reaches the target wins by
// least added distance; without one, the largest gain above kLeastGain is taken.
bool KeyOptimiser::separate(size_t i, size_t j) {
    const double now = shortest_seen(i, current_[i], j, current_[j]);
    if (now >= target_) {
        return false;
    }
    const auto moved = [&](size_t k, const Placed &p) { return norm(p.at - origin_[k].at); };
    const double spent = moved(i, current_[i]) + moved(j, current_[j]);
    const Placed was_i = current_[i];
    const Placed was_j = current_[j];
    // Whether both may take the places given, each against the other.
    // A settled key that stays needs no check: its one rule that
    // changes, against the key that moves, is checked from the other
    // side.
    const auto both_allowed = [&](const Placed &p, const Placed &q) {
        // allowed reads the other key from current_, so the proposed place is put there for the
        // check and taken back before returning.
        current_[j] = q;
        // Comparing addresses detects a key that stays, because trials that leave a key alone pass
        // was_i or was_j itself.
        const bool ok_i = (&p == &was_i && settled_[i] != 0) || allowed(i, p);
        current_[j] = was_j;
        if (!ok_i) {
            return false;
        }
        current_[i] = p;
        const bool ok_j = (&q == &was_j && settled_[j] != 0) || allowed(j, q);
        current_[i] = was_i;
        return ok_j;
    };
    double best_cost = std::numeric_limits<double>::infinity();
    double best_seen = now + kLeastGain;
    bool reached = false;
    Placed best_i = was_i;
    Placed best_j = was_j;
    // Every direction and kind of move is tried at each length in turn,
    // shortest first, so that once one reaches the target the longer
    // lengths of the others are never tried.  A move stops at the first
    // length that reaches the target or costs more than the best.
    struct Trial {
        size_t direction;
        double share_i;
        double share_j;
    };
    std::vector<Trial> trials;
    struct Partial {
        double seen;
        const Placed *p;
        const Placed *q;
    };
    std::vector<Partial> partial;
    for (size_t d = 0; d < directions_.size(); ++d) {
        for (int kind = 0; kind < 3; ++kind) {
            // Kind 0 moves i alone, kind 1 moves j alone, and kind 2 moves both by half the length
            // in opposite directions.
            const double share_i = kind == 1 ? 0.0 : (kind == 2 ? 0.5 : 1.0);
            const double share_j = kind == 0 ? 0.0 : (kind == 2 ? 0.5 : 1.0);
            if ((share_i == 0.0 || limit_[i] > 0.0) && (share_j == 0.0 || limit_[j] > 0.0)) {
                trials.push_back({d, share_i, share_j});
            }
        }
    }
    double step = kPairFirstStep;
    for (size_t k = 0; k < kPairSteps && !trials.empty(); ++k) {
        size_t kept = 0;
        for (const Trial &trial : trials) {
            const bool half = trial.share_i == 0.5;
            const Placed &p = trial.share_i > 0.0 ? tried(i, trial.direction, k, half, trial.share_i * step) : was_i;
            const Placed &q =
                trial.share_j > 0.0 ? tried(j, opposite_[trial.direction], k, half, trial.share_j * step) : was_j;
            const double cost = moved(i, p) + moved(j, q) - spent;
            // Skipping the line that keeps the trial drops it for all longer lengths as well.
            if ((reached && cost >= best_cost) || moved(i, p) > limit_[i] || moved(j, q) > limit_[j]) {
                continue;
            }
            // Worth knowing only if it reaches the target or, until some
            // move does, passes the best so far.
            const double seen = shortest_seen(i, p, j, q, reached ? target_ : best_seen);
            if (seen >= target_) {
                if (both_allowed(p, q)) {
                    reached = true;
                    best_cost = cost;
                    best_i = p;
                    best_j = q;
                }
                continue;
            }
            if (!reached && seen > best_seen) {
                // The pointers stay valid through the search: tried never reallocates its places,
                // and they are not cleared before settle.
                partial.push_back({seen, &p, &q});
            }
            // Compacts the list while reading it; kept never runs ahead of the trial being read.
            trials[kept++] = trial;
        }
        trials.resize(kept);
        step *= kPairStepGrowth;
    }
    // Failing the target, the allowed move that separates the pair most.
    if (!reached) {
        // With the widest separation first, the first allowed entry is the best one and the costly
        // check can stop there.
        std::sort(partial.begin(), partial.end(),
                  [](const Partial &x, const Partial &y) { return x.seen > y.seen; });
        const auto move = std::find_if(partial.begin(), partial.end(),
                                       [&](const Partial &m) { return both_allowed(*m.p, *m.q); });
        if (move != partial.end()) {
            best_seen = move->seen;
            // Copied before settle is called, because settle clears the cache these pointers refer
            // to.
            best_i = *move->p;
            best_j = *move->q;
        }
    }
    if (!reached && best_seen <= now + kLeastGain) {
        return false;
    }
    // A key that did not move is not settled, so its cached places survive and its flag does not
    // claim a check that was not made.
    if (best_i.at.x != was_i.at.x || best_i.at.y != was_i.at.y || best_i.at.z != was_i.at.z) {
        settle(i, best_i);
    }
    if (best_j.at.x != was_j.at.x || best_j.at.y != was_j.at.y || best_j.at.z != was_j.at.z) {
        settle(j, best_j);
    }
    return true;
}

const Placed &KeyOptimiser::tried(size_t k, size_t d, size_t step, bool half, double length) {
    const size_t per_key = directions_.size() * kPairSteps * 2;
    // Each key has one slot per direction, length and half or full share. The length itself is not
    // part of the index, so a caller must pass the same length for the same slot.
    uint32_t &index = tried_slot_[k * per_key + (d * kPairSteps + step) * 2 + (half ? 1 : 0)];
    std::vector<Placed> &places = tried_[k];
    if (index == kUntried) {
        // Reserving room for every slot up front keeps push_back from reallocating, so references
        // returned earlier remain valid.
        places.reserve(per_key);
        index = static_cast<uint32_t>(places.size());
        places.push_back(place(current_[k].at + length * directions_[d]));
    }
    return places[index];
}

// Expects a place that allowed has accepted, as it marks the key as settled.
void KeyOptimiser::settle(size_t k, const Placed &p) {
    current_[k] = p;
    settled_[k] = 1;
    forget_tried(k);
}

// Cached places depend on the position of their own key alone, so those of the other keys can
// stay.
void KeyOptimiser::forget_tried(size_t k) {
    const size_t per_key = directions_.size() * kPairSteps * 2;
    std::fill(tried_slot_.begin() + static_cast<std::ptrdiff_t>(k * per_key),
              tried_slot_.begin() + static_cast<std::ptrdiff_t>((k + 1) * per_key), kUntried);
    tried_[k].clear();
}

// One descent step on the energy of key i. step carries over between sweeps: it grows by half
// after a success, up to kLongestStep, is halved after each refused try, and returns to kFirstStep
// when none succeeds.
bool KeyOptimiser::improve(size_t i, double &step) {
    const Placed &here = current_[i];
    const double e0 = energy(i, here);
    const std::array<Vec, 3> axes{Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}};
    Vec gradient;
    std::array<double, 3> parts{};
    for (size_t d = 0; d < 3; ++d) {
        // A forward difference; each probe goes through place and so includes any clipping.
        parts[d] = (energy(i, place(here.at + kGradientStep * axes[d])) - e0) / kGradientStep;
    }
    gradient = {parts[0], parts[1], parts[2]};
    const double length = norm(gradient);
    // A flat energy gives no direction and would divide by zero below; the negated test stops on
    // NaN as well.
    if (!(length > 0.0)) {
        return false;
    }
    // Against a lightness bound, the descent goes along it.
    const auto [lowest, highest] = lightness_bounds(i);
    Vec direction = (-1.0 / length) * gradient;
    if ((direction.x < 0.0 && here.at.x - lowest < kGradientStep) ||
        (direction.x > 0.0 && highest - here.at.x < kGradientStep)) {
        // Drops the blocked lightness part and rescales the rest to unit length: (-0.6, 0.8, 0)
        // becomes (0, 1, 0). If nothing remains, there is no way to go.
        direction.x = 0.0;
        const double across = norm(direction);
        if (!(across > 0.0)) {
            return false;
        }
        direction = (1.0 / across) * direction;
    }
    while (step >= kShortestStep) {
        Vec to = here.at + step * direction;
        const Vec move = to - origin_[i].at;
        const double cap = limit_[i];
        if (norm(move) > cap) {
            // Pulls the point back onto the sphere around the origin: with a limit of 4, a move of
            // 5 is scaled by 0.8.
            to = origin_[i].at + (cap / norm(move)) * move;
        }
        // The inner max keeps the clamp's upper end from falling below its lower end when the
        // range is empty.
        to.x = std::clamp(to.x, lowest, std::max(lowest, highest));
        const Placed candidate = place(to);
        // Asks for a real decrease, so that rounding noise does not count as progress and keep the
        // sweeps going. allowed runs after the energy test and checks the limit again, since the
        // clamp may have altered the move.
        if (energy(i, candidate) < e0 - 1e-9 && allowed(i, candidate)) {
            settle(i, candidate);
            step = std::min(step * 1.5, kLongestStep);
            return true;
        }
        step /= 2.0;
    }
    step = kFirstStep;
    return false;
}

}  // namespace tintwarden::sim::adapting
