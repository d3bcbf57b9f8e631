// The adaptation: the key colours moved apart (key_optimiser.cpp), the
// moves carried over colour space by a smooth field, and the field sampled
// into the colour map's table, its stretches measured and mended.
#include <tintwarden/sim/adapt.h>
#include <tintwarden/sim/conversion.h>
#include <tintwarden/sim/difference.h>
#include <tintwarden/sim/srgb.h>

#include "adapt_space.h"
#include "ciede2000.h"
#include "key_optimiser.h"
#include "local_forms.h"
#include "tetrahedral.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace tintwarden::sim::adapting {

namespace {

// The field.  A moving key's bump reaches kSpread times its move, between
// kMinRadius and kMaxRadius, and no further than kAnchorGap times its
// distance to the nearest key that stays (but kMinRadius); keys that stay
// are anchors of kAnchorWeight over kAnchorRadius; the field keeps to the
// cone of move_limit().  The moves are refined kRefinements times against the
// field and kTableRefinements times against the table; bumps are shrunk
// for stretch up to kShrinks times.
constexpr double kSpread = 3.0;
constexpr double kMinRadius = 8.0;
constexpr double kMaxRadius = 40.0;
constexpr double kAnchorGap = 0.8;
constexpr double kAnchorWeight = 1.0;
constexpr double kAnchorRadius = 6.0;
constexpr int kRefinements = 12;
constexpr double kBakeTolerance = 1e-3;
constexpr int kTableRefinements = 2;
constexpr int kShrinks = 6;
// Inside a cell, colours CIEDE2000 1 apart may be stretched to this; where
// an estimate of the stretch from CIEDE2000's local forms comes within
// kInsideEstimate of it, the stretch is measured.
constexpr double kMostInsideStretch = 3.0;
constexpr double kInsideEstimate = 0.8;
// The forms at a tetrahedron's corners are taken as one where their traces
// are within this share of their mean.
constexpr double kUnevenForms = 0.25;
// A grid edge whose compressed length grows by no more than this factor is
// taken as stretched too little to measure in CIEDE2000.
constexpr double kUnmeasuredStretch = 1.25;
// A pair clear at first that the table leaves below weak + kRepairMargin
// and below what it was (or a pair whose lightness order it swaps) has a
// bump reaching it shrunk, up to kRepairs times: by the share of
// kRepairShrink that, judged from a trial shrink by kRepairShrink, mends
// the pair by kRepairSpare times its shortfall, but no less than
// kLeastRepair of it.  So has one reaching a key that needs no change
// which the table carries kLeftAlone or more from itself.
constexpr int kRepairs = 16;
constexpr double kRepairMargin = 0.05;
constexpr double kLeftAlone = 0.9;
// Rounds of repairs, each followed by shrinks for any stretch they made.
constexpr int kSettles = 3;
constexpr double kRepairShrink = 0.8;
constexpr double kRepairSpare = 1.5;
constexpr double kLeastRepair = 0.1;
// A key the table carries further than kCutShort from where the optimiser
// put it is cut short; the keys are optimised up to kAttempts times (one
// more for palettes of up to kSmallPalette colours, where a run costs
// little), then once more with kLightnessKeptLast for those palettes.
constexpr double kCutShort = 0.5;
constexpr int kAttempts = 2;
constexpr size_t kSmallPalette = 32;
// The table is baked and measured on up to kMostThreads threads, each
// taking at least kLeastPerThread grid points.
constexpr size_t kMostThreads = 8;
constexpr size_t kLeastPerThread = 2048;

// Threads that share out the parts of one call after another: an
// adaptation measures its table some fifty times, and starting threads
// for each call cost a tenth of its time.  in_parts(count, body) calls
// body(begin, end) on contiguous parts of [0, count): on up to threads
// threads (0: one per core, the caller's among them), no more than
// kMostThreads, when there are kLeastPerThread items for each, else on the
// caller's alone.  Parts are taken by whichever thread is free, the
// caller's too, so a thread that cannot be started leaves its share to the
// others.  The parts must be independent, so the result is the same
// however many threads run.
class Team {
public:
    explicit Team(size_t threads)
        : allowed_(std::min(threads != 0 ? threads : std::max(1U, std::thread::hardware_concurrency()), kMostThreads)) {
        for (size_t helper = 1; helper < allowed_; ++helper) {
            try {
                helpers_.emplace_back([this] { serve(); });
            } catch (const std::system_error &) {
                break;
            }
        }
    }
    Team(const Team &) = delete;
    Team &operator=(const Team &) = delete;
    ~Team() {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread &helper : helpers_) {
            helper.join();
        }
    }

    template <class Body>
    void in_parts(size_t count, const Body &body) {
        const size_t parts = std::max<size_t>(1, std::min(allowed_, count / kLeastPerThread));
        if (parts == 1 || helpers_.empty()) {
            body(size_t{0}, count);
            return;
        }
        const std::function<void(size_t)> part = [&](size_t k) { body(count * k / parts, count * (k + 1) / parts); };
        {
            const std::lock_guard<std::mutex> hold(lock_);
            job_ = &part;
            parts_ = parts;
            next_ = 0;
            unfinished_ = parts;
            ++round_;
        }
        wake_.notify_all();
        work();
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [this] { return unfinished_ == 0; });
        job_ = nullptr;
        // A part that failed (out of memory, say) fails the call, here.
        if (failure_) {
            std::exception_ptr failure = std::exchange(failure_, nullptr);
            hold.unlock();
            std::rethrow_exception(failure);
        }
    }

private:
    // Takes parts of the current call until none is left.
    void work() {
        std::unique_lock<std::mutex> hold(lock_);
        while (job_ != nullptr && next_ < parts_) {
            const size_t k = next_++;
            const std::function<void(size_t)> &job = *job_;
            hold.unlock();
            try {
                job(k);
            } catch (...) {
                hold.lock();
                failure_ = failure_ ? failure_ : std::current_exception();
                hold.unlock();
            }
            hold.lock();
            if (--unfinished_ == 0) {
                done_.notify_all();
            }
        }
    }
    void serve() {
        size_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(lock_);
                wake_.wait(hold, [&] { return stopping_ || round_ != seen; });
                if (stopping_) {
                    return;
                }
                seen = round_;
            }
            work();
        }
    }

    size_t allowed_;
    std::vector<std::thread> helpers_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(size_t)> *job_ = nullptr;
    size_t parts_ = 0;
    size_t next_ = 0;
    size_t unfinished_ = 0;
    size_t round_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
};

// ---- Step 2: the field ---------------------------------------------------

struct Bump {
    Vec centre;
    Vec move;
    double radius = 0;
    double weight = 0;
    // A moving key's bump, rather than an anchor.
    bool moving = false;
};

struct Field {
    std::vector<Bump> bumps;

    // The normalised sum of the bumps at u (compressed space).
    Vec at(const Vec &u) const {
        Vec sum;
        double weights = 0.0;
        for (const Bump &bump : bumps) {
            const double r2 = norm_squared(u - bump.centre) / (bump.radius * bump.radius);
            if (r2 >= 1.0) {
                continue;
            }
            const double t = 1.0 - r2;
            const double w = bump.weight * t * t * t;
            sum = sum + w * bump.move;
            weights += w;
        }
        return weights > 1.0 ? (1.0 / weights) * sum : sum;
    }

    // How much each moving bump adds to the rate of change of the field at
    // u, capped to limit: zero for the bumps that do not reach u and for the
    // anchors.  Where the cap holds, the bumps share its slope by their
    // part in the field.
    std::vector<double> parts_of_change(const Vec &u, double limit) const {
        std::vector<double> part(bumps.size(), 0.0);
        double weights = 0.0;
        for (const Bump &bump : bumps) {
            const double r2 = norm_squared(u - bump.centre) / (bump.radius * bump.radius);
            if (r2 < 1.0) {
                weights += bump.weight * (1.0 - r2) * (1.0 - r2) * (1.0 - r2);
            }
        }
        const Vec here = at(u);
        const double cap_slope = norm(here) > limit ? kConeSlope / limit : 0.0;
        const double normaliser = std::max(1.0, weights);
        for (size_t b = 0; b < bumps.size(); ++b) {
            const Bump &bump = bumps[b];
            const double r2 = norm_squared(u - bump.centre) / (bump.radius * bump.radius);
            if (!bump.moving || r2 >= 1.0) {
                continue;
            }
            const double t = 1.0 - r2;
            const double w = bump.weight * t * t * t;
            const double slope = 6.0 * bump.weight * t * t * norm(u - bump.centre) / (bump.radius * bump.radius);
            const Vec relative = weights > 1.0 ? bump.move - here : bump.move;
            part[b] = (slope * norm(relative) + cap_slope * w * norm(bump.move)) / normaliser;
        }
        return part;
    }
};

// The grid colours of a table, in the forms the baking needs.
struct Grid {
    size_t size = 0;
    std::vector<Lab> lab;
    std::vector<Vec> at;
    // How far the field may move each.
    std::vector<double> limit;
    // CIEDE2000's form there in sRGB (see srgb_form()).
    std::vector<StoredSymmetric> form;
    // Along each point's edges towards greater r, g, b and all three (see
    // stretches()): the squared compressed distance, zero for edges off the
    // grid, and the CIEDE2000 difference once edge_difference() has worked
    // it out (zero until then).
    std::array<size_t, 4> edge_stride{};
    std::vector<double> edge_squared;
    mutable std::vector<std::atomic<double>> edge;
    // The points the field may move, by cubes of side kCellSide in the
    // compressed space: those of cell c are cell_points[cell_first[c]] up
    // to cell_first[c + 1], in grid order.
    static constexpr double kCellSide = 4.0;
    static constexpr std::array<double, 3> kCellOrigin{-1.0, -48.0, -48.0};
    static constexpr std::array<size_t, 3> kCells{27, 24, 24};
    std::vector<uint32_t> cell_first;
    std::vector<uint32_t> cell_points;

    // The cell holding coordinate v along axis, clamped to the cells.
    static size_t cell_along(double v, size_t axis) {
        const double at = std::floor((v - kCellOrigin[axis]) / kCellSide);
        return static_cast<size_t>(std::clamp(at, 0.0, static_cast<double>(kCells[axis] - 1)));
    }
    static size_t cell_of(Vec u) {
        return cell_along(u.x, 0) + kCells[0] * (cell_along(u.y, 1) + kCells[1] * cell_along(u.z, 2));
    }

    Grid(size_t n, Team &team) : size(n) {
        const size_t count = n * n * n;
        lab.resize(count);
        at.resize(count);
        limit.resize(count);
        form.resize(count);
        std::vector<double> levels(n);
        for (size_t v = 0; v < n; ++v) {
            levels[v] = srgb_to_linear(static_cast<double>(v) * (1.0 / static_cast<double>(n - 1)));
        }
        team.in_parts(count, [&](size_t begin, size_t end) {
            for (size_t index = begin; index < end; ++index) {
                const size_t r = index % n;
                const size_t g = (index / n) % n;
                const size_t b = index / (n * n);
                lab[index] = lab_of({levels[r], levels[g], levels[b]});
                at[index] = compressed(lab[index]);
                limit[index] = move_limit(lab[index]);
                const double steps = static_cast<double>(n - 1);
                form[index] = stored(srgb_form(
                    {static_cast<double>(r) / steps, static_cast<double>(g) / steps, static_cast<double>(b) / steps},
                    lab[index]));
            }
        });
        hold_near_greys(team);
        cell_first.assign(kCells[0] * kCells[1] * kCells[2] + 1, 0);
        for (size_t index = 0; index < count; ++index) {
            if (limit[index] > 0.0) {
                ++cell_first[cell_of(at[index]) + 1];
            }
        }
        for (size_t c = 1; c < cell_first.size(); ++c) {
            cell_first[c] += cell_first[c - 1];
        }
        cell_points.resize(cell_first.back());
        std::vector<uint32_t> filled(cell_first.begin(), cell_first.end() - 1);
        for (size_t index = 0; index < count; ++index) {
            if (limit[index] > 0.0) {
                cell_points[filled[cell_of(at[index])]++] = static_cast<uint32_t>(index);
            }
        }
        edge_stride = {1, n, n * n, 1 + n + n * n};
        edge_squared.assign(4 * count, 0.0);
        edge = std::vector<std::atomic<double>>(4 * count);
        for (size_t index = 0; index < count; ++index) {
            const size_t r = index % n;
            const size_t g = (index / n) % n;
            const size_t b = index / (n * n);
            const std::array<bool, 4> inside{r + 1 < n, g + 1 < n, b + 1 < n, r + 1 < n && g + 1 < n && b + 1 < n};
            for (size_t e = 0; e < 4; ++e) {
                if (inside[e]) {
                    edge_squared[index * 4 + e] = norm_squared(at[index + edge_stride[e]] - at[index]);
                }
            }
        }
    }

    // Fixes the corners of every tetrahedron that holds a near-grey, so
    // that the interpolation leaves them exact however coarse the grid:
    // a colour is interpolated from its tetrahedron's four corners alone,
    // so the cell's other corners may move.  A colour of chroma up to
    // kNearGreyChroma lies within half a byte, along each channel, of a
    // byte colour of chroma up to kNearGreyChroma + 1 (near the greys,
    // chroma changes by at most 1.84 over a byte along all three
    // channels); those have channels within 16 of each other, so within
    // kNearGreySpread.  The tetrahedra that the box of half a byte about
    // each reaches are held.  No byte or 16-bit sample lies within float
    // rounding of its box's edge, so the tetrahedron the interpolation
    // takes for it is one its box reaches.
    void hold_near_greys(Team &team) {
        static constexpr int kNearGreySpread = 20;
        static constexpr size_t kAround = 2 * kNearGreySpread + 1;
        std::array<double, 256> linear{};
        for (size_t v = 0; v < linear.size(); ++v) {
            linear[v] = srgb_to_linear(static_cast<double>(v) / 255.0);
        }
        const auto level = [&linear](int byte) { return linear.at(static_cast<size_t>(byte)); };
        const double steps = static_cast<double>(size - 1);
        const auto on_grid = [steps](double byte) { return std::clamp(byte, 0.0, 255.0) * steps / 255.0; };
        const auto cell = [this](double t) { return std::min(static_cast<size_t>(t), size - 2); };
        // The six tetrahedra of a cell by the order of the fractions along
        // their path from corner (0,0,0) to (1,1,1), largest first.
        static constexpr std::array<std::array<size_t, 3>, 6> kPaths{
            {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
        const std::array<size_t, 3> stride{1, size, size * size};
        std::vector<uint8_t> held(size * size * size, 0);
        std::mutex held_lock;
        // Each part marks the corners of its colours apart, then adds them.
        team.in_parts(256 * kAround * kAround, [&](size_t begin, size_t end) {
            std::vector<uint8_t> mine(held.size(), 0);
            for (size_t candidate = begin; candidate < end; ++candidate) {
                const int r = static_cast<int>(candidate / (kAround * kAround));
                const int g = r - kNearGreySpread + static_cast<int>(candidate / kAround % kAround);
                const int b = r - kNearGreySpread + static_cast<int>(candidate % kAround);
                if (g < 0 || g > 255 || b < 0 || b > 255 ||
                    chroma(lab_of({level(r), level(g), level(b)})) > kNearGreyChroma + 1.0) {
                    continue;
                }
                const std::array<int, 3> byte{r, g, b};
                std::array<double, 3> low{};
                std::array<double, 3> high{};
                for (size_t c = 0; c < 3; ++c) {
                    low[c] = on_grid(byte[c] - 0.5);
                    high[c] = on_grid(byte[c] + 0.5);
                }
                for (size_t z = cell(low[2]); z <= cell(high[2]); ++z) {
                    for (size_t y = cell(low[1]); y <= cell(high[1]); ++y) {
                        for (size_t x = cell(low[0]); x <= cell(high[0]); ++x) {
                            const std::array<size_t, 3> corner{x, y, z};
                            // The box's fractions within this cell.
                            std::array<double, 3> box_low{};
                            std::array<double, 3> box_high{};
                            for (size_t c = 0; c < 3; ++c) {
                                box_low[c] = std::clamp(low[c] - static_cast<double>(corner[c]), 0.0, 1.0);
                                box_high[c] = std::clamp(high[c] - static_cast<double>(corner[c]), 0.0, 1.0);
                            }
                            for (const std::array<size_t, 3> &path : kPaths) {
                                // Some point of the box has fractions in this
                                // order (ties count for both).
                                if (std::max(box_low[path[1]], box_low[path[2]]) >
                                    std::min(box_high[path[1]], box_high[path[0]])) {
                                    continue;
                                }
                                size_t point = x + size * (y + size * z);
                                mine[point] = 1;
                                for (const size_t axis : path) {
                                    point += stride[axis];
                                    mine[point] = 1;
                                }
                            }
                        }
                    }
                }
            }
            const std::lock_guard<std::mutex> hold(held_lock);
            std::transform(held.begin(), held.end(), mine.begin(), held.begin(), [](uint8_t x, uint8_t y) { return x | y; });
        });
        for (size_t point = 0; point < held.size(); ++point) {
            if (held[point] != 0) {
                limit[point] = 0.0;
            }
        }
    }

    // The CIEDE2000 difference along edge e of point index (on the grid),
    // worked out when first asked for, since an adaptation measures few of
    // them.  Threads that race to one store the same value.
    double edge_difference(size_t index, size_t e) const {
        std::atomic<double> &known = edge[index * 4 + e];
        double difference = known.load(std::memory_order_relaxed);
        if (difference == 0.0) {
            difference = ciede2000(lab[index], lab[index + edge_stride[e]]);
            known.store(difference, std::memory_order_relaxed);
        }
        return difference;
    }
};

// The grid of the size asked, made by team: the default size's is made
// once and shared, any other each time.
std::shared_ptr<const Grid> grid_of(size_t n, Team &team) {
    if (n == AdaptSettings{}.table_size) {
        static const std::shared_ptr<const Grid> usual = std::make_shared<const Grid>(n, team);
        return usual;
    }
    return std::make_shared<const Grid>(n, team);
}

// The bumps' weights at the grid points they reach: fixed once the bumps
// are placed, since only their moves change after.
struct Reach {
    // Grid points the field may move that some bump reaches, and for
    // each, from first[p] to first[p + 1], the bumps in order and their
    // weights; total is the sum of a point's weights.
    std::vector<uint32_t> points;
    std::vector<uint32_t> first{0};
    std::vector<uint32_t> bumps;
    std::vector<double> weights;
    std::vector<double> total;
    // Each grid point's place in points, or -1.
    std::vector<int32_t> point_of;

    // Each bump visits once the cells its ball overlaps; its touches are
    // then put in place by grid point, bump by bump, so each point's bumps
    // come in order.
    Reach(const Field &field, const Grid &grid) : point_of(grid.at.size(), 0) {
        struct Touch {
            uint32_t index;
            uint32_t bump;
            double weight;
        };
        std::vector<Touch> touches;
        // Room for each point the field may move to be touched once, which
        // most fields do not pass.
        touches.reserve(grid.cell_points.size());
        for (size_t b = 0; b < field.bumps.size(); ++b) {
            const Bump &bump = field.bumps[b];
            const double radius_squared = bump.radius * bump.radius;
            const std::array<double, 3> centre{bump.centre.x, bump.centre.y, bump.centre.z};
            // The squared distance from the centre to each cell's span along
            // each axis (the end cells reach out without bound), less a
            // margin for the rounding that placed points in cells.
            std::array<size_t, 3> lowest{};
            std::array<size_t, 3> highest{};
            std::array<std::array<double, std::max({Grid::kCells[0], Grid::kCells[1], Grid::kCells[2]})>, 3> gap{};
            for (size_t axis = 0; axis < 3; ++axis) {
                lowest[axis] = Grid::cell_along(centre[axis] - bump.radius, axis);
                highest[axis] = Grid::cell_along(centre[axis] + bump.radius, axis);
                for (size_t c = lowest[axis]; c <= highest[axis]; ++c) {
                    const double from = c == 0 ? -std::numeric_limits<double>::infinity()
                                               : Grid::kCellOrigin[axis] + Grid::kCellSide * static_cast<double>(c);
                    const double to = c + 1 == Grid::kCells[axis]
                                          ? std::numeric_limits<double>::infinity()
                                          : Grid::kCellOrigin[axis] + Grid::kCellSide * static_cast<double>(c + 1);
                    const double apart = std::max({0.0, from - centre[axis] - 1e-9, centre[axis] - to - 1e-9});
                    gap[axis][c] = apart * apart;
                }
            }
            for (size_t cz = lowest[2]; cz <= highest[2]; ++cz) {
                for (size_t cy = lowest[1]; cy <= highest[1]; ++cy) {
                    const double gap_yz = gap[2][cz] + gap[1][cy];
                    if (gap_yz >= radius_squared) {
                        continue;
                    }
                    for (size_t cx = lowest[0]; cx <= highest[0]; ++cx) {
                        if (gap_yz + gap[0][cx] >= radius_squared) {
                            continue;
                        }
                        const size_t cell = cx + Grid::kCells[0] * (cy + Grid::kCells[1] * cz);
                        for (uint32_t e = grid.cell_first[cell]; e < grid.cell_first[cell + 1]; ++e) {
                            const uint32_t index = grid.cell_points[e];
                            const double r2 = norm_squared(grid.at[index] - bump.centre) / radius_squared;
                            if (r2 < 1.0) {
                                const double t = 1.0 - r2;
                                touches.push_back({index, static_cast<uint32_t>(b), bump.weight * t * t * t});
                            }
                        }
                    }
                }
            }
        }
        // point_of counts each point's touches, then numbers the points.
        for (const Touch &touch : touches) {
            ++point_of[touch.index];
        }
        points.reserve(touches.size());
        first.reserve(touches.size() + 1);
        for (size_t index = 0; index < point_of.size(); ++index) {
            if (point_of[index] == 0) {
                point_of[index] = -1;
                continue;
            }
            first.push_back(first.back() + static_cast<uint32_t>(point_of[index]));
            point_of[index] = static_cast<int32_t>(points.size());
            points.push_back(static_cast<uint32_t>(index));
        }
        bumps.resize(touches.size());
        weights.resize(touches.size());
        std::vector<uint32_t> next(first.begin(), first.end() - 1);
        for (const Touch &touch : touches) {
            const uint32_t slot = next[static_cast<size_t>(point_of[touch.index])]++;
            bumps[slot] = touch.bump;
            weights[slot] = touch.weight;
        }
        total.resize(points.size());
        for (size_t p = 0; p < points.size(); ++p) {
            double sum = 0.0;
            for (uint32_t e = first[p]; e < first[p + 1]; ++e) {
                sum += weights[e];
            }
            total[p] = sum;
        }
    }

    // The field at the p-th reached point, as Field::at gives it.
    Vec move(const Field &field, size_t p) const {
        Vec sum;
        for (uint32_t e = first[p]; e < first[p + 1]; ++e) {
            sum = sum + weights[e] * field.bumps[bumps[e]].move;
        }
        return total[p] > 1.0 ? (1.0 / total[p]) * sum : sum;
    }
};

// The table's colours at the reached points, in CIELAB and compressed, and
// the field's move at each when last baked.
struct Baked {
    std::vector<Lab> lab;
    std::vector<Vec> at;
    std::vector<Vec> move;
    // CIEDE2000's form at the table's colour (see srgb_form()), and whether
    // the point was baked since it was worked out.
    std::vector<StoredSymmetric> form;
    std::vector<uint8_t> form_stale;
    // The cells where inside_stretches() last found a stretch.
    std::vector<uint32_t> stretched_cells;

    Baked(const Grid &grid, const Reach &reach) : move(reach.points.size()), form_stale(reach.points.size(), 0) {
        lab.reserve(reach.points.size());
        at.reserve(reach.points.size());
        form.reserve(reach.points.size());
        for (uint32_t index : reach.points) {
            lab.push_back(grid.lab[index]);
            at.push_back(grid.at[index]);
            form.push_back(grid.form[index]);
        }
    }
};

// Samples the field into the table at the p-th point it reaches, if its
// move changed by more than kBakeTolerance since it was last.
void bake_point(const Field &field, const Grid &grid, const Reach &reach, size_t p, ColorMap &map, Baked &baked) {
    const Vec move = reach.move(field, p);
    if (norm_squared(move - baked.move[p]) < kBakeTolerance * kBakeTolerance) {
        return;
    }
    baked.move[p] = move;
    baked.form_stale[p] = 1;
    const size_t index = reach.points[p];
    const Vec to = grid.at[index] + capped(move, grid.limit[index]);
    const Lab lab = expanded(to);
    const LinearRgb unclipped = linear_of(lab);
    const LinearRgb linear = clipped(unclipped);
    const std::array<double, 3> out{srgb_encoded(linear.r), srgb_encoded(linear.g), srgb_encoded(linear.b)};
    if (linear.r == unclipped.r && linear.g == unclipped.g && linear.b == unclipped.b) {
        baked.lab[p] = lab;
        baked.at[p] = to;
    } else {
        baked.lab[p] = lab_of(linear);
        baked.at[p] = compressed(baked.lab[p]);
    }
    std::span<float> table = map.table();
    for (size_t c = 0; c < 3; ++c) {
        table[index * 3 + c] = static_cast<float>(out[c]);
    }
}

// Samples the field into the table at the points it reaches (the others
// keep the identity).
void bake(const Field &field, const Grid &grid, const Reach &reach, Team &team, ColorMap &map, Baked &baked) {
    team.in_parts(reach.points.size(), [&](size_t begin, size_t end) {
        for (size_t p = begin; p < end; ++p) {
            bake_point(field, grid, reach, p, map, baked);
        }
    });
}

// A grid point where the table may stretch CIEDE2000 differences past
// kMaxStretch, along a grid edge of the tetrahedra (the three axes and the
// grey diagonal) or inside a tetrahedron it is a corner of, and the largest
// such factor there.
struct Stretch {
    size_t index;
    double factor;
    // The most it may be.
    double most = kMaxStretch;
};

// Those points, in grid order; only edges with a reached end can stretch.
std::vector<Stretch> stretches(const Grid &grid, const Reach &reach, const Baked &baked, Team &team) {
    const size_t n = grid.size;
    const std::array<size_t, 4> strides{1, n, n * n, 1 + n + n * n};
    // The factor by which the table stretches an edge, or 0 where it
    // surely stays within kMaxStretch.
    const auto measure = [&](size_t from, size_t e) {
        const size_t to = from + strides[e];
        const int32_t p_from = reach.point_of[from];
        const int32_t p_to = reach.point_of[to];
        const Vec moved_from = p_from < 0 ? Vec{} : baked.at[static_cast<size_t>(p_from)] - grid.at[from];
        const Vec moved_to = p_to < 0 ? Vec{} : baked.at[static_cast<size_t>(p_to)] - grid.at[to];
        // Too little change between the ends to stretch much: the compressed
        // distance grows by at most a quarter.
        const Vec after = (grid.at[to] + moved_to) - (grid.at[from] + moved_from);
        if (norm_squared(after) <= kUnmeasuredStretch * kUnmeasuredStretch * grid.edge_squared[from * 4 + e]) {
            return 0.0;
        }
        const Lab &lab_from = p_from < 0 ? grid.lab[from] : baked.lab[static_cast<size_t>(p_from)];
        const Lab &lab_to = p_to < 0 ? grid.lab[to] : baked.lab[static_cast<size_t>(p_to)];
        const double before = grid.edge_difference(from, e);
        // Only a stretch past kMaxStretch counts.
        const double most = kMaxStretch * before / (1.0 + 1e-9);
        if (ciede2000_squared_ceiling(lab_from, lab_to) <= most * most || ciede2000_range(lab_from, lab_to).surely_below(most)) {
            return 0.0;
        }
        return before > 0.0 ? ciede2000(lab_from, lab_to) / before : 1.0;
    };
    // Each edge once: from its lower end, or from this end when the lower
    // one is not reached.  The parts measure their points' edges apart,
    // then each end keeps its largest.
    const auto lower_end = [&](size_t index, size_t edge) {
        return edge < 4 ? index : index - strides[edge - 4];
    };
    const auto counts = [&](size_t index, size_t edge) {
        if (edge < 4) {
            return grid.edge_squared[index * 4 + edge] > 0.0;
        }
        const size_t e = edge - 4;
        return index >= strides[e] && reach.point_of[index - strides[e]] < 0 &&
               grid.edge_squared[(index - strides[e]) * 4 + e] > 0.0;
    };
    std::vector<Stretch> found;
    std::mutex found_lock;
    team.in_parts(reach.points.size(), [&](size_t begin, size_t end) {
        std::vector<Stretch> mine;
        for (size_t p = begin; p < end; ++p) {
            const size_t index = reach.points[p];
            for (size_t edge = 0; edge < 8; ++edge) {
                if (!counts(index, edge)) {
                    continue;
                }
                const size_t from = lower_end(index, edge);
                if (const double factor = measure(from, edge % 4); factor > 0.0) {
                    mine.push_back({from, factor});
                    mine.push_back({from + strides[edge % 4], factor});
                }
            }
        }
        const std::lock_guard<std::mutex> hold(found_lock);
        found.insert(found.end(), mine.begin(), mine.end());
    });
    // By point, the largest first, whatever order the parts came in.
    std::sort(found.begin(), found.end(), [](const Stretch &x, const Stretch &y) {
        return x.index != y.index ? x.index < y.index : x.factor > y.factor;
    });
    const auto same_point = [](const Stretch &x, const Stretch &y) { return x.index == y.index; };
    found.erase(std::unique(found.begin(), found.end(), same_point), found.end());
    return found;
}

// The same for small differences inside the cells.  Inside a cell the
// table is affine on each of its six tetrahedra, and where CIEDE2000 bends
// (as in the saturated blues) it can stretch small differences across one
// more than along any edge.
std::vector<Stretch> inside_stretches(const Grid &grid, const Reach &reach, Baked &baked, const ColorMap &map,
                                      Team &team) {
    const size_t n = grid.size;
    const std::array<size_t, 3> strides{1, n, n * n};
    const std::span<const float> table = map.table();
    // The forms of the points baked again since the last call.  A cell
    // none of whose corners was is as it was then: only those cells, and
    // the ones found stretched then, are measured.
    std::vector<uint8_t> rebaked(reach.points.size(), 0);
    team.in_parts(reach.points.size(), [&](size_t begin, size_t end) {
        for (size_t p = begin; p < end; ++p) {
            if (baked.form_stale[p] != 0) {
                const size_t index = reach.points[p];
                baked.form[p] = stored(srgb_form({table[index * 3], table[index * 3 + 1], table[index * 3 + 2]}, baked.lab[p]));
                baked.form_stale[p] = 0;
                rebaked[p] = 1;
            }
        }
    });
    const size_t sides = n - 1;
    std::vector<uint8_t> stale(sides * sides * sides, 0);
    for (const uint32_t cell : baked.stretched_cells) {
        stale[cell] = 1;
    }
    for (size_t p = 0; p < reach.points.size(); ++p) {
        if (rebaked[p] == 0) {
            continue;
        }
        const size_t index = reach.points[p];
        const std::array<size_t, 3> at{index % n, (index / n) % n, index / (n * n)};
        for (size_t d = 0; d < 8; ++d) {
            const std::array<size_t, 3> offset{d & 1, (d >> 1) & 1, d >> 2};
            if (at[0] >= offset[0] && at[1] >= offset[1] && at[2] >= offset[2] && at[0] - offset[0] < sides &&
                at[1] - offset[1] < sides && at[2] - offset[2] < sides) {
                stale[(at[0] - offset[0]) + sides * ((at[1] - offset[1]) + sides * (at[2] - offset[2]))] = 1;
            }
        }
    }
    std::vector<uint32_t> to_measure;
    for (size_t cell = 0; cell < stale.size(); ++cell) {
        if (stale[cell] != 0) {
            to_measure.push_back(static_cast<uint32_t>(cell));
        }
    }
    const auto after_at = [&](size_t index) -> const StoredSymmetric & {
        const int32_t p = reach.point_of[index];
        return p < 0 ? grid.form[index] : baked.form[static_cast<size_t>(p)];
    };
    const double steps = static_cast<double>(n - 1);
    const auto lab_at = [](const std::array<double, 3> &v) {
        return lab_of({srgb_to_linear(std::clamp(v[0], 0.0, 1.0)), srgb_to_linear(std::clamp(v[1], 0.0, 1.0)),
                       srgb_to_linear(std::clamp(v[2], 0.0, 1.0))});
    };
    // The stretch of the tetrahedron from corner along the axes in order
    // past kMostInsideStretch, or 0.  The most it stretches small
    // differences is estimated from CIEDE2000's forms at its corners, before
    // and after; where that comes within kInsideEstimate of the limit, a
    // pair CIEDE2000 1 apart about its centre, along the direction the
    // estimate stretches most, is taken through the table and measured.
    const double estimate_limit = kInsideEstimate * kInsideEstimate * kMostInsideStretch * kMostInsideStretch;
    const auto measure_inside = [&](size_t corner, const std::array<size_t, 3> &order) {
        std::array<size_t, 4> path{corner, 0, 0, 0};
        for (size_t k = 0; k < 3; ++k) {
            path[k + 1] = path[k] + strides[order[k]];
        }
        if (std::none_of(path.begin(), path.end(), [&](size_t v) {
                const int32_t p = reach.point_of[v];
                return p >= 0 && norm_squared(baked.move[static_cast<size_t>(p)]) > 0.0;
            })) {
            return 0.0;
        }
        // The table's slope, row by output channel, column by input.
        Matrix3 slope{};
        for (size_t k = 0; k < 3; ++k) {
            for (size_t c = 0; c < 3; ++c) {
                slope[c][order[k]] = steps * static_cast<double>(table[path[k + 1] * 3 + c] - table[path[k] * 3 + c]);
            }
        }
        const std::array<size_t, 3> on_grid{corner % n, (corner / n) % n, corner / (n * n)};
        const std::array<double, 3> at{static_cast<double>(on_grid[0]), static_cast<double>(on_grid[1]),
                                       static_cast<double>(on_grid[2])};
        std::array<double, 3> centre{};
        for (size_t k = 0; k < 3; ++k) {
            centre[order[k]] = (at[order[k]] + 0.75 - 0.25 * static_cast<double>(k)) / steps;
        }
        // Through the table as it is applied, into the next tetrahedra if
        // the pair reaches them.
        const auto mapped = [&](const std::array<double, 3> &v) {
            std::array<size_t, 3> cell{};
            std::array<float, 3> fraction{};
            for (size_t c = 0; c < 3; ++c) {
                const double place = std::clamp(v[c], 0.0, 1.0) * steps;
                cell[c] = std::min(static_cast<size_t>(place), n - 2);
                fraction[c] = static_cast<float>(place - static_cast<double>(cell[c]));
            }
            const std::array<float, 3> out = interpolate(table.data(), 3 * (cell[0] + n * (cell[1] + n * cell[2])), fraction,
                                                         {3, 3 * n, 3 * n * n});
            return std::array<double, 3>{out[0], out[1], out[2]};
        };
        // The forms at the centre: the corners' mean, but where the forms of
        // the corners differ much (near black, or on a coarse table's wide
        // cells) the mean is a poor guess, and they are worked out there.
        Symmetric before{};
        Symmetric after{};
        for (const size_t v : path) {
            for (size_t e = 0; e < 6; ++e) {
                before[e] += 0.25 * grid.form[v][e];
                after[e] += 0.25 * after_at(v)[e];
            }
        }
        const auto uneven = [&](const auto &form_at, const Symmetric &mean) {
            const double mean_trace = mean[0] + mean[3] + mean[5];
            return std::any_of(path.begin(), path.end(), [&](size_t v) {
                const StoredSymmetric &f = form_at(v);
                return std::abs(f[0] + f[3] + f[5] - mean_trace) > kUnevenForms * mean_trace;
            });
        };
        if (uneven([&](size_t v) -> const StoredSymmetric & { return grid.form[v]; }, before) || uneven(after_at, after)) {
            const std::array<double, 3> out = mapped(centre);
            before = srgb_form(centre, lab_at(centre));
            after = srgb_form(out, lab_at(out));
        }
        // The form after, taken back through the slope.
        const Symmetric through = pulled_back(slope, after);
        // The largest ratio is at most the trace of before^-1 through, the
        // sum of all three; most tetrahedra are settled by it.
        const double c00 = before[3] * before[5] - before[4] * before[4];
        const double c01 = before[2] * before[4] - before[1] * before[5];
        const double c02 = before[1] * before[4] - before[2] * before[3];
        const double c11 = before[0] * before[5] - before[2] * before[2];
        const double c12 = before[1] * before[2] - before[0] * before[4];
        const double c22 = before[0] * before[3] - before[1] * before[1];
        const double determinant = before[0] * c00 + before[1] * c01 + before[2] * c02;
        const double trace = (c00 * through[0] + c11 * through[3] + c22 * through[5] +
                              2.0 * (c01 * through[1] + c02 * through[2] + c12 * through[4])) /
                             determinant;
        if (determinant > 0.0 && trace <= estimate_limit) {
            return 0.0;
        }
        const auto [ratio, direction] = largest_ratio(through, before);
        if (ratio <= estimate_limit) {
            return 0.0;
        }
        const double length = direction[0] * direction[0] * before[0] + direction[1] * direction[1] * before[3] +
                              direction[2] * direction[2] * before[5] +
                              2.0 * (direction[0] * direction[1] * before[1] + direction[0] * direction[2] * before[2] +
                                     direction[1] * direction[2] * before[4]);
        if (!(length > 0.0)) {
            return 0.0;
        }
        // Half the step that CIEDE2000 1 is, by the form, then by the pair.
        double half = 0.5 / std::sqrt(length);
        double apart = 0.0;
        std::array<double, 3> from{};
        std::array<double, 3> to{};
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                half /= apart;
            }
            for (size_t c = 0; c < 3; ++c) {
                from[c] = centre[c] - half * direction[c];
                to[c] = centre[c] + half * direction[c];
            }
            apart = ciede2000(lab_at(from), lab_at(to));
            if (!(apart > 0.0)) {
                return 0.0;
            }
        }
        const double factor = ciede2000(lab_at(mapped(from)), lab_at(mapped(to))) / apart;
        return factor > kMostInsideStretch ? factor : 0.0;
    };
    constexpr std::array<std::array<size_t, 3>, 6> kOrders{{{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
    std::vector<Stretch> found;
    std::vector<uint32_t> stretched_cells;
    std::mutex found_lock;
    team.in_parts(to_measure.size(), [&](size_t begin, size_t end) {
        std::vector<Stretch> mine;
        std::vector<uint32_t> my_cells;
        for (size_t m = begin; m < end; ++m) {
            const size_t cell = to_measure[m];
            const size_t corner = cell % sides + n * ((cell / sides) % sides) + n * n * (cell / (sides * sides));
            bool stretched = false;
            for (const std::array<size_t, 3> &order : kOrders) {
                if (const double factor = measure_inside(corner, order); factor > 0.0) {
                    stretched = true;
                    size_t v = corner;
                    mine.push_back({v, factor, kMostInsideStretch});
                    for (size_t k = 0; k < 3; ++k) {
                        v += strides[order[k]];
                        mine.push_back({v, factor, kMostInsideStretch});
                    }
                }
            }
            if (stretched) {
                my_cells.push_back(static_cast<uint32_t>(cell));
            }
        }
        const std::lock_guard<std::mutex> hold(found_lock);
        found.insert(found.end(), mine.begin(), mine.end());
        stretched_cells.insert(stretched_cells.end(), my_cells.begin(), my_cells.end());
    });
    baked.stretched_cells = std::move(stretched_cells);
    std::sort(found.begin(), found.end(), [](const Stretch &x, const Stretch &y) {
        return x.index != y.index ? x.index < y.index : x.factor > y.factor;
    });
    const auto same_point = [](const Stretch &x, const Stretch &y) { return x.index == y.index; };
    found.erase(std::unique(found.begin(), found.end(), same_point), found.end());
    return found;
}

double bump_radius(const Vec &move) { return std::clamp(kSpread * norm(move), kMinRadius, kMaxRadius); }


// The reached points at the corners of the table cells that hold colors: all
// that looking the colours up in the table reads, as apply_row() finds the
// cells.
std::vector<size_t> points_around(std::span<const Rgb8> colors, const Reach &reach, size_t size) {
    const float steps = static_cast<float>(size - 1);
    const auto cell = [&](uint8_t v) {
        return std::min(static_cast<size_t>(static_cast<float>(v) * steps / 255.0F), size - 2);
    };
    std::vector<size_t> out;
    for (Rgb8 color : colors) {
        const size_t corner = cell(color.r) + size * (cell(color.g) + size * cell(color.b));
        for (size_t d = 0; d < 8; ++d) {
            const size_t index = corner + (d & 1) + ((d >> 1) & 1) * size + (d >> 2) * size * size;
            if (reach.point_of[index] >= 0) {
                out.push_back(static_cast<size_t>(reach.point_of[index]));
            }
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

}  // namespace tintwarden::sim::adapting

namespace tintwarden::sim {

Adaptation adapt(std::span<const Rgb8> palette, std::span<const Viewer> viewers, const AdaptSettings &settings) {
    using namespace adapting;
    Adaptation result{ColorMap(settings.table_size), {}};
    std::vector<Rgb8> keys;
    for (Rgb8 color : palette) {
        if (std::find(keys.begin(), keys.end(), color) == keys.end()) {
            keys.push_back(color);
        }
    }
    // Each viewer once, at both severities.
    std::vector<Simulator> simulations;
    for (Viewer viewer : kViewers) {
        if (std::find(viewers.begin(), viewers.end(), viewer) == viewers.end()) {
            continue;
        }
        simulations.emplace_back(viewer, settings.model, settings.severity);
        if (settings.also_severity != settings.severity) {
            simulations.emplace_back(viewer, settings.model, settings.also_severity);
        }
    }

    std::vector<Lab> key_labs(keys.size());
    std::transform(keys.begin(), keys.end(), key_labs.begin(), [](Rgb8 key) { return lab_of(decode(key)); });
    // The threads the table is made on and its grid, started when the keys
    // are first optimised, so that a grid not yet made is made meanwhile.
    std::optional<Team> team_made;
    std::shared_ptr<const Grid> grid_made;
    std::exception_ptr grid_failure;
    struct Joined {
        std::thread thread;
        Joined() = default;
        Joined(const Joined &) = delete;
        Joined &operator=(const Joined &) = delete;
        ~Joined() {
            if (thread.joinable()) {
                thread.join();
            }
        }
    } grid_maker;
    const auto start_table = [&] {
        if (team_made) {
            return;
        }
        team_made.emplace(settings.threads);
        try {
            grid_maker.thread = std::thread([&] {
                try {
                    grid_made = grid_of(result.map.size(), *team_made);
                } catch (...) {
                    grid_failure = std::current_exception();
                }
            });
        } catch (const std::system_error &) {
            grid_made = grid_of(result.map.size(), *team_made);
        }
    };
    // The optimised moves carried into map.
    const auto carry = [&](const KeyOptimiser &optimiser, ColorMap &map, std::vector<Vec> &carried) {
        start_table();
        Team &team = *team_made;
        if (grid_maker.thread.joinable()) {
            grid_maker.thread.join();
        }
        if (grid_failure) {
            std::rethrow_exception(grid_failure);
        }

        // The field's bumps: each moving key with the move that takes it to
        // its optimised place; the others anchor.
        std::vector<Vec> wanted(keys.size());
        std::vector<double> cone(keys.size());
        Field field;
        std::vector<size_t> bump_of(keys.size());
        for (size_t k = 0; k < keys.size(); ++k) {
            cone[k] = move_limit(key_labs[k]);
            wanted[k] = optimiser.position(k) - optimiser.origin(k);
        }
        const auto moving = [&](size_t k) { return norm(wanted[k]) > 1e-6 && cone[k] > 0.0; };
        for (size_t k = 0; k < keys.size(); ++k) {
            bump_of[k] = field.bumps.size();
            if (moving(k)) {
                // Short of the keys that stay, so that their anchors need not
                // pull back much.
                double radius = bump_radius(wanted[k]);
                for (size_t other = 0; other < keys.size(); ++other) {
                    if (!moving(other)) {
                        const double apart = norm(optimiser.origin(other) - optimiser.origin(k));
                        radius = std::min(radius, std::max(kMinRadius, kAnchorGap * apart));
                    }
                }
                field.bumps.push_back({optimiser.origin(k), wanted[k], radius, 1.0, true});
            } else {
                field.bumps.push_back({optimiser.origin(k), {}, kAnchorRadius, kAnchorWeight, false});
            }
        }
        // The field blends neighbouring bumps: refine the moves until it
        // reaches each wanted move, none at the anchors (Jacobi iteration of
        // a linear system).
        const auto refine = [&](auto &&reached) {
            for (size_t k = 0; k < keys.size(); ++k) {
                if (cone[k] > 0.0) {
                    Bump &bump = field.bumps[bump_of[k]];
                    bump.move = bump.move + (wanted[k] - reached(k));
                }
            }
        };
        for (int round = 0; round < kRefinements; ++round) {
            std::vector<Vec> reached(keys.size());
            for (size_t k = 0; k < keys.size(); ++k) {
                reached[k] = field.at(optimiser.origin(k));
            }
            refine([&](size_t k) { return reached[k]; });
        }
        // Shrinks bump b's move by factor[b]: each key then aims at its own
        // bump's share of its move and the bumps are refined to it, so that
        // a key whose bump was not shrunk keeps its move though a
        // neighbour's shrank, and the anchored keys stay.
        const auto shrink = [&](const std::vector<double> &factor) {
            for (size_t k = 0; k < keys.size(); ++k) {
                Bump &bump = field.bumps[bump_of[k]];
                bump.move = factor[bump_of[k]] * bump.move;
                wanted[k] = factor[bump_of[k]] * wanted[k];
            }
            for (int round = 0; round < kRefinements; ++round) {
                std::vector<Vec> reached(keys.size());
                for (size_t k = 0; k < keys.size(); ++k) {
                    reached[k] = field.at(optimiser.origin(k));
                }
                refine([&](size_t k) { return reached[k]; });
            }
        };

        const Grid &grid = *grid_made;
        const Reach reach(field, grid);
        Baked baked(grid, reach);
        const auto key_reached = [&](size_t k) {
            return compressed(lab_of(decode(map.apply(keys[k])))) - optimiser.origin(k);
        };
        // Until the stretches are measured, only the table around the keys
        // is needed.
        const std::vector<size_t> around_keys = points_around(keys, reach, grid.size);
        const auto bake_around_keys = [&] {
            for (size_t p : around_keys) {
                bake_point(field, grid, reach, p, map, baked);
            }
        };
        // The bumps refined until the table, not only the field, takes each
        // key where it is wanted.
        const auto refine_through_table = [&] {
            for (int round = 0; round < kTableRefinements; ++round) {
                bake_around_keys();
                std::vector<Vec> reached(keys.size());
                for (size_t k = 0; k < keys.size(); ++k) {
                    reached[k] = key_reached(k);
                }
                refine([&](size_t k) { return reached[k]; });
            }
            bake_around_keys();
        };
        refine_through_table();
        // At each grid point stretched too far, shrink the moving bumps that
        // make the field change there: the one that adds most by the
        // excess, the others in proportion to their part; up to kShrinks
        // times, the table baked after each.
        struct Shrinking {
            bool shrunk = false;
            // A stretch left past kMaxStretch.
            bool left = false;
        };
        const auto shrink_stretches = [&] {
            Shrinking out;
            for (int round = 0;; ++round) {
                bake(field, grid, reach, team, map, baked);
                bool stretched = false;
                bool shrunk = false;
                std::vector<double> factor(field.bumps.size(), 1.0);
                // The cells' insides once their edges keep within the limit.
                std::vector<Stretch> found = stretches(grid, reach, baked, team);
                if (std::none_of(found.begin(), found.end(), [](const Stretch &s) { return s.factor > s.most; })) {
                    found = inside_stretches(grid, reach, baked, map, team);
                }
                for (const Stretch &stretch : found) {
                    if (stretch.factor <= stretch.most) {
                        continue;
                    }
                    stretched = true;
                    const size_t index = stretch.index;
                    const double wanted_factor = 0.9 * (stretch.most - 1.0) / (stretch.factor - 1.0);
                    const std::vector<double> part = field.parts_of_change(grid.at[index], grid.limit[index]);
                    const double most = *std::max_element(part.begin(), part.end());
                    if (!(most > 0.0)) {
                        continue;
                    }
                    for (size_t b = 0; b < field.bumps.size(); ++b) {
                        if (part[b] > 0.0) {
                            factor[b] = std::min(factor[b], 1.0 - (1.0 - wanted_factor) * part[b] / most);
                            shrunk = true;
                        }
                    }
                }
                if (!shrunk || round == kShrinks) {
                    out.left = stretched;
                    return out;
                }
                shrink(factor);
                out.shrunk = true;
            }
        };
        // The identity: what is sure to keep every promise.
        const auto drop_all_moves = [&] {
            for (size_t k = 0; k < keys.size(); ++k) {
                field.bumps[bump_of[k]].move = {};
                wanted[k] = {};
            }
            bake(field, grid, reach, team, map, baked);
        };
        shrink_stretches();
        for (size_t k = 0; k < keys.size(); ++k) {
            carried[k] = key_reached(k);
        }
        // Through the table and rounded to bytes, a pair clear for a
        // simulation must stay clear, two keys' lightness order must hold,
        // and a key that needs no change must stay within kLeftAlone of
        // itself: for each such promise broken, the moving bump reaching it
        // whose shrinking mends it most is shrunk, and the table is baked
        // again.  A shrink can set the anchors against the promise, so after
        // kRepairs rounds the moving bumps reaching one still broken are
        // dropped and pin their keys, one round at a time, until none is
        // broken; each round drops at least one, so the rounds end, and a
        // promise no moving bump reaches that is broken still leaves the
        // table the identity.
        const size_t lightness_check = simulations.size();
        const auto repair = [&] {
            for (int round = 0;; ++round) {
                const bool last_resort = round >= kRepairs;
                std::vector<Lab> normal;
                std::vector<std::vector<Lab>> seen(simulations.size());
                for (Rgb8 key : keys) {
                    normal.push_back(lab_of(decode(map.apply(key))));
                    for (size_t s = 0; s < simulations.size(); ++s) {
                        seen[s].push_back(lab_of(decode(simulations[s].simulate(map.apply(key)))));
                    }
                }
                std::vector<double> factor(field.bumps.size(), 1.0);
                bool shrunk = false;
                bool unmendable = false;
                // Mends a promise about the key colours ends (one key, or the
                // two of a pair), broken by now (below zero); margin_of gives
                // how far it is from broken when those keys take the colours
                // given.
                const auto mend = [&](std::span<const Rgb8> ends, double now, const auto &margin_of) {
                    // The moving bump reaching the table around the ends whose
                    // shrinking mends the promise most there; failing that, all
                    // of them.
                    const std::vector<size_t> around = points_around(ends, reach, grid.size);
                    const auto margin_now = [&] {
                        for (size_t p : around) {
                            bake_point(field, grid, reach, p, map, baked);
                        }
                        std::array<Rgb8, 2> to{};
                        std::transform(ends.begin(), ends.end(), to.begin(), [&](Rgb8 end) { return map.apply(end); });
                        return margin_of(std::span<const Rgb8>(to.data(), ends.size()));
                    };
                    std::vector<size_t> reaching;
                    for (size_t p : around) {
                        for (uint32_t e = reach.first[p]; e < reach.first[p + 1]; ++e) {
                            if (field.bumps[reach.bumps[e]].moving) {
                                reaching.push_back(reach.bumps[e]);
                            }
                        }
                    }
                    std::sort(reaching.begin(), reaching.end());
                    reaching.erase(std::unique(reaching.begin(), reaching.end()), reaching.end());
                    if (last_resort) {
                        // A dropped bump pins its key where it was, as an anchor
                        // does; a promise that no moving bump reaches any more
                        // cannot be mended so.
                        for (size_t b : reaching) {
                            factor[b] = 0.0;
                            field.bumps[b].moving = false;
                        }
                        shrunk = shrunk || !reaching.empty();
                        unmendable = unmendable || reaching.empty();
                        return;
                    }
                    double best_gain = 0.0;
                    size_t best = field.bumps.size();
                    for (size_t b : reaching) {
                        Bump &bump = field.bumps[b];
                        const Vec was = bump.move;
                        bump.move = kRepairShrink * was;
                        const double gain = margin_now() - now;
                        bump.move = was;
                        if (gain > best_gain) {
                            best_gain = gain;
                            best = b;
                        }
                    }
                    margin_now();
                    if (best < field.bumps.size()) {
                        // As much as mends the promise, judged linearly from the
                        // trial, with room to spare.
                        const double share = std::clamp(kRepairSpare * -now / best_gain, kLeastRepair, 1.0);
                        factor[best] = std::min(factor[best], 1.0 - (1.0 - kRepairShrink) * share);
                    } else {
                        for (size_t b : reaching) {
                            factor[b] = std::min(factor[b], kRepairShrink);
                        }
                    }
                    shrunk = shrunk || !reaching.empty();
                };
                for (size_t i = 0; i < keys.size(); ++i) {
                    for (size_t j = i + 1; j < keys.size(); ++j) {
                        const double was_lighter = key_labs[i].L - key_labs[j].L;
                        // How far the pair is from broken by check c (a
                        // simulation, or lightness_check), from the colours
                        // the keys take: broken below zero.
                        const auto margin = [&](size_t c, const Lab &normal_i, const Lab &normal_j, const Lab &seen_i,
                                                const Lab &seen_j) {
                            if (c == lightness_check) {
                                const double kept = optimiser.lightness_margin(was_lighter) / 2.0;
                                return (was_lighter > 0.0 ? 1.0 : -1.0) * (normal_i.L - normal_j.L) - kept;
                            }
                            const double least = std::min(optimiser.least_kept(i, j, c), settings.weak + kRepairMargin);
                            return ciede2000(seen_i, seen_j) - least;
                        };
                        for (size_t c = 0; c <= simulations.size(); ++c) {
                            const bool checked = c == lightness_check ? std::abs(was_lighter) >= kLightnessStep
                                                                      : optimiser.clear(i, j, c);
                            if (!checked) {
                                continue;
                            }
                            const size_t s = c == lightness_check ? 0 : c;
                            // Most pairs are clear by far: their bounds tell.
                            if (c != lightness_check &&
                                ciede2000_range(seen[s][i], seen[s][j])
                                    .surely_at_least(std::min(optimiser.least_kept(i, j, c), settings.weak + kRepairMargin))) {
                                continue;
                            }
                            const double now = margin(c, normal[i], normal[j], seen[s][i], seen[s][j]);
                            if (now >= 0.0) {
                                continue;
                            }
                            const std::array<Rgb8, 2> ends{keys[i], keys[j]};
                            mend(ends, now, [&](std::span<const Rgb8> to) {
                                return margin(c, lab_of(decode(to[0])), lab_of(decode(to[1])),
                                              lab_of(decode(simulations[s].simulate(to[0]))),
                                              lab_of(decode(simulations[s].simulate(to[1]))));
                            });
                        }
                    }
                }
                for (size_t k = 0; k < keys.size(); ++k) {
                    const auto left = [&](std::span<const Rgb8> to) {
                        return kLeftAlone - ciede2000(key_labs[k], lab_of(decode(to[0])));
                    };
                    const double now = kLeftAlone - ciede2000(key_labs[k], normal[k]);
                    if (!optimiser.needs_change(k) && now < 0.0) {
                        mend(std::span<const Rgb8>(&keys[k], 1), now, left);
                    }
                }
                if (unmendable && !shrunk) {
                    // What the table's interpolation leaves near pinned keys can
                    // still break a promise by a hair: then nothing moves.
                    drop_all_moves();
                    return;
                }
                if (!shrunk) {
                    break;
                }
                shrink(factor);
                refine_through_table();
            }
            bake(field, grid, reach, team, map, baked);
        };
        // The repairs' shrinks re-aim the other bumps, which can stretch the
        // table again: then the stretches are shrunk and the repairs run
        // again, up to kSettles times.  A stretch that no shrink reaches, or
        // a shrink after the last repairs, leaves the identity.
        for (int settle = 1;; ++settle) {
            repair();
            const Shrinking shrinking = shrink_stretches();

            if (!shrinking.shrunk && !shrinking.left) {
                break;
            }
            if (!shrinking.shrunk || settle == kSettles) {
                drop_all_moves();
                break;
            }
        }
    };
    // The table may carry a key less far than the optimiser moved it (a
    // bump shrunk for stretch or for a clear pair), and a pair the optimiser
    // separated may then fall back.  When a key so cut short is in a pair
    // left below weak, the keys are optimised again, each such key allowed
    // no further than the table took it, and the better map is kept: fewer
    // pairs confused, then less shortfall below weak.
    std::vector<double> limits(keys.size());
    std::transform(key_labs.begin(), key_labs.end(), limits.begin(), move_limit);
    // A map's pairs below weak as the palette is seen, and which keys are
    // in one.
    struct Score {
        size_t confused = 0;
        double shortfall = 0.0;
        std::vector<uint8_t> weak_key;
        bool operator<(const Score &other) const {
            return confused != other.confused ? confused < other.confused : shortfall < other.shortfall;
        }
    };
    const auto score = [&](const ColorMap &map) {
        Score out;
        out.weak_key.assign(keys.size(), 0);
        std::vector<std::vector<Lab>> seen(simulations.size());
        for (const Rgb8 key : keys) {
            for (size_t s = 0; s < simulations.size(); ++s) {
                seen[s].push_back(lab_of(decode(simulations[s].simulate(map.apply(key)))));
            }
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            for (size_t j = i + 1; j < keys.size(); ++j) {
                if (ciede2000(key_labs[i], key_labs[j]) < settings.distinct) {
                    continue;
                }
                for (size_t s = 0; s < simulations.size(); ++s) {
                    const double shortfall = settings.weak - ciede2000(seen[s][i], seen[s][j]);
                    if (shortfall > 0.0) {
                        out.confused += shortfall > settings.weak / 2.0;
                        out.shortfall += shortfall * shortfall;
                        out.weak_key[i] = out.weak_key[j] = 1;
                    }
                }
            }
        }
        return out;
    };
    Score best;
    const std::vector<double> first_limits = limits;
    const int attempts = keys.size() <= kSmallPalette ? kAttempts + 1 : kAttempts;
    for (int attempt = 0; attempt <= attempts; ++attempt) {
        // The last try lets keys come closer in lightness, which is often
        // what blocks the last moves; only when pairs are left confused,
        // and for small palettes, where another run costs little.
        const bool last_try = attempt == attempts;
        if (last_try) {
            if (best.confused == 0 || keys.size() > kSmallPalette) {
                break;
            }
            limits = first_limits;
        }
        KeyOptimiser optimiser(keys, limits, simulations, settings, last_try ? kLightnessKeptLast : kLightnessKept);
        if (simulations.empty() || !optimiser.anything_to_do()) {
            break;
        }
        start_table();
        optimiser.run();
        ColorMap map(settings.table_size);
        std::vector<Vec> carried(keys.size());
        carry(optimiser, map, carried);
        Score scored = score(map);
        bool cut_short = false;
        for (size_t k = 0; k < keys.size(); ++k) {
            const Vec wanted = optimiser.position(k) - optimiser.origin(k);
            if (scored.weak_key[k] != 0 && norm(wanted - carried[k]) > kCutShort) {
                limits[k] = std::min(limits[k], norm(carried[k]));
                cut_short = true;
            }
        }
        if (attempt == 0 || scored < best) {
            best = std::move(scored);
            result.map = std::move(map);
        }
        if (!cut_short && !last_try) {
            attempt = attempts - 1;
        }
    }
    for (Rgb8 color : palette) {
        result.colors.push_back(result.map.apply(color));
    }
    return result;
}

}  // namespace tintwarden::sim