// tintwarden simulate: PNG files as a viewer with a colour-vision
// deficiency sees them, through sim's Simulator.  Colours the chunks say
// are not sRGB are converted to sRGB first, and the output then says sRGB.
#include <stddef.h>
#include <stdint.h>

#include <memory>

#include <tintwarden/sim/simulation.h>

#include "commands/commands.h"
#include "io/image_pipeline.h"
#include "io/srgb_transform.h"

namespace tintwarden::cli {

namespace {

class SimulateTransform final : public SrgbPixelTransform {
public:
    explicit SimulateTransform(const sim::Simulator &simulator) : simulator_(simulator) {}

private:
    void change(uint8_t *pixels, size_t count, sim::PixelLayout layout) const override {
        simulator_.simulate_row(pixels, count, layout);
    }

    const sim::Simulator &simulator_;
};

}  // namespace

ExitStatus run_simulate(const Options &options, const Console &console) {
    const sim::Simulator simulator(options.viewer, options.model, options.severity);
    return run_image_pipeline(options, console, [&simulator](const std::string &) -> std::unique_ptr<PixelTransform> {
        return std::make_unique<SimulateTransform>(simulator);
    });
}

}  // namespace tintwarden::cli
