// tintwarden sample: an image made in code to try the filters on.
#include <stdio.h>

#include <string>
#include <vector>

#include "cli/workers.h"
#include "commands/commands.h"
#include "io/output_file.h"
#include "io/png_file.h"
#include "io/sample_image.h"
#include "text/terminal_text.h"

namespace tintwarden::cli {

namespace {

bool write_sample(const OutputFile &output, const Options &options, std::string &error) {
    PngImage image;
    image.width = kSampleWidth;
    image.height = kSampleHeight;
    image.bit_depth = 8;
    image.color_type = PngColorType::rgb;
    // The values are sRGB; rendering intent 0 (perceptual).
    image.chunks.push_back({{'s', 'R', 'G', 'B'}, {0}, ChunkPlace::before_palette});

    RowWriter writer(output.file(), options.level, options.threads != 0 ? options.threads : core_count());
    if (!writer.begin(image)) {
        error = writer.error();
        return false;
    }
    std::vector<uint8_t> row(size_t{3} * kSampleWidth);
    for (uint32_t y = 0; y < kSampleHeight; ++y) {
        sample_row(y, row.data());
        if (!writer.write_row(row.data())) {
            error = writer.error();
            return false;
        }
    }
    if (!writer.finish({})) {
        error = writer.error();
        return false;
    }
    return true;
}

}  // namespace

ExitStatus run_sample(const Options &options, const Console &console) {
    OutputFile output(options.output, console.out);
    // write_sample says why it failed; opening and committing leave it to
    // output.error().
    std::string error;
    if (!(output.open() && write_sample(output, options, error) && output.commit())) {
        print_failure(console.err, output.name(), error.empty() ? output.error() : error);
        return ExitStatus::failure;
    }
    return ExitStatus::success;
}

}  // namespace tintwarden::cli
