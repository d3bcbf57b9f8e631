// tintwarden image: PNG files recoloured through the library, the values as
// stored: the pixels of RGB and RGBA images, the palette, the background
// colour.  Grey images pass unchanged and every chunk is kept as it is.
#include <memory>
#include <optional>

#include "commands/commands.h"
#include "io/image_pipeline.h"
#include "io/png_pixels.h"
#include "io/recolor.h"

namespace tintwarden::cli {

namespace {

// The library's TINTWARDEN_PIXELS_ code of the same pixels.
uint32_t library_pixels_code(sim::PixelLayout layout) {
    switch (layout) {
        case sim::PixelLayout::rgb8: return TINTWARDEN_PIXELS_RGB8;
        case sim::PixelLayout::rgba8: return TINTWARDEN_PIXELS_RGBA8;
        case sim::PixelLayout::rgb16: return TINTWARDEN_PIXELS_RGB16;
        case sim::PixelLayout::rgba16: return TINTWARDEN_PIXELS_RGBA16;
    }
    return TINTWARDEN_PIXELS_RGB8;
}

class RecolorTransform final : public PixelTransform {
public:
    RecolorTransform(const tintwarden_context *handle, double strength) : handle_(handle), strength_(strength) {}

    bool begin(PngImage &image) override {
        if (!image.palette.empty()) {
            // Every entry an 8-bit colour, as the library's records take it.
            Recolorer palette(handle_, TINTWARDEN_PIXELS_RGB8, strength_);
            if (!palette.recolor(image.palette.data(), image.palette.size() / 3)) {
                return fail("the library refused the palette");
            }
        }
        const std::optional<sim::PixelLayout> layout = delivered_rgb_layout(image);
        if (!layout) {
            return true;
        }
        width_ = image.width;
        Recolorer &rows = rows_.emplace(handle_, library_pixels_code(*layout), strength_);
        if (!change_background(image, [&rows](uint8_t *pixel) { return rows.recolor(pixel, 1); })) {
            return fail("the library refused the background colour");
        }
        return true;
    }

    bool transform_row(uint8_t *row) override {
        if (rows_ && !rows_->recolor(row, width_)) {
            return fail("the library refused the pixels");
        }
        return true;
    }

private:
    const tintwarden_context *handle_;
    double strength_;
    // For RGB and RGBA rows only.
    std::optional<Recolorer> rows_;
    uint32_t width_ = 0;
};

}  // namespace

ExitStatus run_image(const Options &options, const Console &console) {
    const Handle handle = make_handle(options.filter);
    if (!handle) {
        (void)fprintf(console.err, "tintwarden: out of memory\n");
        return ExitStatus::failure;
    }
    const tintwarden_context *shared = handle.get();
    const double strength = options.strength;
    return run_image_pipeline(options, console, [shared, strength](const std::string &) -> std::unique_ptr<PixelTransform> {
        return std::make_unique<RecolorTransform>(shared, strength);
    });
}

}  // namespace tintwarden::cli
