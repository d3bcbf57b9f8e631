// A small rasteriser for the palette tests: shapes drawn with anti-aliasing
// as renderers draw them, each pixel blended with the colour below by the
// share of it the shape covers (4 x 4 samples a pixel), in sRGB values.
#ifndef TINTWARDEN_SIM_TESTS_CANVAS_H
#define TINTWARDEN_SIM_TESTS_CANVAS_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <tintwarden/sim/color.h>

namespace canvas {

using tintwarden::sim::Rgb8;

// Turns shapes into pixels by asking, for sample points in each pixel, whether the shape holds
// them. The shape methods supply a bounding box and a test on a Point, and one shared loop clips
// the box, counts the samples and blends. Pixels are changed in place, so a later shape is blended
// with what the earlier ones left and drawing order matters.
struct Point {
    double x, y;
};

class Canvas {
public:
    Canvas(int width, int height, Rgb8 background)
        : width_(width), height_(height), pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), background) {}

    int width() const { return width_; }
    int height() const { return height_; }
    // Unchecked, as is fill_pixels, which writes through it: coordinates must lie on the canvas.
    Rgb8 &at(int x, int y) { return pixels_[index(x, y)]; }

    // Rows of packed RGB8, top to bottom.
    std::vector<uint8_t> row(int y) const {
        std::vector<uint8_t> bytes;
        for (int x = 0; x < width_; ++x) {
            const Rgb8 c = pixels_[index(x, y)];
            bytes.insert(bytes.end(), {c.r, c.g, c.b});
        }
        return bytes;
    }

    // Whole pixels, no anti-aliasing: a crisp grid line.
    void fill_pixels(int x0, int y0, int x1, int y1, Rgb8 color) {
        // The ends are exclusive: x0 = 3, x1 = 4 fills one column.
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                at(x, y) = color;
            }
        }
    }

    void fill_rectangle(double x0, double y0, double x1, double y1, Rgb8 color) {
        draw(x0, y0, x1, y1, color, [&](Point p) { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; });
    }

    // A polyline width wide with round joins.
    void stroke(const std::vector<Point> &points, double width, Rgb8 color) {
        // The box starts inside out, so without points x0 stays at the canvas width and nothing is
        // drawn.
        double x0 = width_, y0 = height_, x1 = 0, y1 = 0;
        for (const Point p : points) {
            x0 = std::min(x0, p.x - width);
            y0 = std::min(y0, p.y - width);
            x1 = std::max(x1, p.x + width);
            y1 = std::max(y1, p.y + width);
        }
        // Half the width, squared, which spares a square root per sample: width 3 reaches 1.5, so
        // 2.25.
        const double reach2 = width * width / 4;
        // All segments go through one draw, so a pixel where two of them meet is blended once, not
        // twice.
        draw(x0, y0, x1, y1, color, [&](Point p) {
            for (size_t i = 0; i + 1 < points.size(); ++i) {
                if (distance2(p, points[i], points[i + 1]) <= reach2) {
                    return true;
                }
            }
            return false;
        });
    }

private:
    size_t index(int x, int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    }

    // The nearest point of the segment is found by clamping t to its ends, which makes the round
    // caps and joins. The ends must differ, as their squared distance is the divisor.
    static double distance2(Point p, Point a, Point b) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
        return ex * ex + ey * ey;
    }

    template <class Inside>
    void draw(double x0, double y0, double x1, double y1, Rgb8 color, Inside &&inside) {
        // Clipping to the canvas happens here, so shapes may reach past its edges.
        const auto first = [](double v) { return static_cast<int>(std::max(0.0, std::floor(v))); };
        const int xe = std::min(width_, static_cast<int>(std::ceil(x1)));
        const int ye = std::min(height_, static_cast<int>(std::ceil(y1)));
        for (int y = first(y0); y < ye; ++y) {
            for (int x = first(x0); x < xe; ++x) {
                int covered = 0;
                for (int j = 0; j < 4; ++j) {
                    for (int i = 0; i < 4; ++i) {
                        covered += inside(Point{x + (i + 0.5) / 4, y + (j + 0.5) / 4}) ? 1 : 0;
                    }
                }
                Rgb8 &under = at(x, y);
                // With 4 of 16 samples covered, black over 255 gives 12 * 255 / 16 = 191.25,
                // stored as 191.
                const auto mix = [covered](uint8_t over, uint8_t below) {
                    return static_cast<uint8_t>(std::lround((covered * over + (16 - covered) * below) / 16.0));
                };
                under = {mix(color.r, under.r), mix(color.g, under.g), mix(color.b, under.b)};
            }
        }
    }

    int width_;
    int height_;
    std::vector<Rgb8> pixels_;
};

}  // namespace canvas

#endif  // TINTWARDEN_SIM_TESTS_CANVAS_H
