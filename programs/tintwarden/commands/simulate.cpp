// tintwarden simulate: PNG files as a viewer with a colour-vision
// deficiency sees them, through sim's Simulator.  Colours the chunks say
// are not sRGB are converted to sRGB first, and the output then says sRGB.
#include <memory>
#include <optional>

#include <tintwarden/sim/simulation.h>

#include "commands/commands.h"
#include "io/image_pipeline.h"
#include "io/png_pixels.h"
#include "io/srgb_input.h"

namespace tintwarden::cli {

namespace {

class SimulateTransform final : public PixelTransform {
public:
    explicit SimulateTransform(const sim::Simulator &simulator) : simulator_(simulator) {}

    bool begin(PngImage &image) override {
        const bool palette = image.color_type == PngColorType::palette;
        const std::optional<sim::PixelLayout> layout = palette ? sim::PixelLayout::rgb8 : delivered_rgb_layout(image);
        if (!layout) {
            // Grey: every simulation keeps greys, so the image and its
            // chunks stay as they are.
            return true;
        }
        SrgbInput input = srgb_input(image, *layout);
        if (!input.error.empty()) {
            return fail(std::move(input.error));
        }
        warn(std::move(input.warning));
        if (input.converter) {
            convert_to_srgb(image, *input.converter);
        }
        if (palette) {
            simulator_.simulate_row(image.palette.data(), image.palette.size() / 3, *layout);
            return true;
        }
        change_background(image, [this, &layout](uint8_t *pixel) {
            simulator_.simulate_row(pixel, 1, *layout);
            return true;
        });
        rows_ = layout;
        width_ = image.width;
        converter_ = std::move(input.converter);
        return true;
    }

    bool transform_row(uint8_t *row) override {
        if (rows_) {
            if (converter_) {
                converter_->convert_row(row, width_);
            }
            simulator_.simulate_row(row, width_, *rows_);
        }
        return true;
    }

private:
    const sim::Simulator &simulator_;
    // The layout of RGB and RGBA rows; none for palette and grey images,
    // whose rows are left alone.
    std::optional<sim::PixelLayout> rows_;
    uint32_t width_ = 0;
    // Brings the rows to sRGB first, when they are not.
    std::optional<sim::SrgbConverter> converter_;
};

}  // namespace

ExitStatus run_simulate(const Options &options, const Console &console) {
    const sim::Simulator simulator(options.viewer, options.model, options.severity);
    return run_image_pipeline(options, console, [&simulator](const std::string &) -> std::unique_ptr<PixelTransform> {
        return std::make_unique<SimulateTransform>(simulator);
    });
}

}  // namespace tintwarden::cli
