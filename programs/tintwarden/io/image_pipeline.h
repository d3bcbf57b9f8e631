// The pipeline that the commands on PNG files share: each input read a row
// at a time (interlaced ones whole), its rows changed by the command's own
// pixel transform (which may look at them all first), written whole or not
// at all; several files at once, on threads, with a progress line.
#ifndef TINTWARDEN_IO_IMAGE_PIPELINE_H
#define TINTWARDEN_IO_IMAGE_PIPELINE_H

#include <stdint.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tintwarden/sim/color.h>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "io/first_look.h"
#include "io/png_file.h"

namespace tintwarden::cli {

// What a command does to one image.  A new one is made for each image, so
// it may keep state of its own; those made at once run on different
// threads.
class PixelTransform {
public:
    PixelTransform() = default;
    virtual ~PixelTransform() = default;
    PixelTransform(const PixelTransform &) = delete;
    PixelTransform &operator=(const PixelTransform &) = delete;

    // Called after the image's header is read and before begin, for a
    // transform that must see every row before it changes one: it may read
    // them through rows, once, or leave them.  When it has read them,
    // transform_row still gets each row afterwards, and rows held in memory
    // get it on several threads at once.  False when the image cannot be
    // done.
    virtual bool look(const PngImage &image, FirstLook &rows) {
        (void)image;
        (void)rows;
        return true;
    }
    // Called with the image as read, before anything is written: may change
    // what is written ahead of the rows (the palette, the chunks) and gets
    // ready for them.  False when the image cannot be done.
    virtual bool begin(PngImage &image) = 0;
    // Changes one row as PngReader delivers it, in place.
    virtual bool transform_row(uint8_t *row) = 0;

    // Why begin or transform_row returned false, said of the input.
    const std::string &error() const { return error_; }
    // A warning about the input once begin has run; "" for none.
    const std::string &warning() const { return warning_; }

protected:
    bool fail(std::string reason) {
        error_ = std::move(reason);
        return false;
    }
    void warn(std::string text) { warning_ = std::move(text); }

private:
    std::string error_;
    std::string warning_;
};

// Makes the transform of the input named (as given, "-" for standard input).
using PixelTransformMaker = std::function<std::unique_ptr<PixelTransform>(const std::string &input)>;

// Runs every input of options (operands and output, or output_dir) through
// a transform from make_transform, by the options jobs, max_pixels, strip
// and level; make_transform is called from several threads at once.  A
// transform that looks at the rows first has them held up to held_row_bytes
// an image.  A failure is reported as "tintwarden: NAME: reason" and the
// other files are still done.
ExitStatus run_image_pipeline(const Options &options, const Console &console,
                              const PixelTransformMaker &make_transform, size_t held_row_bytes = kHeldRowBytes);

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_IMAGE_PIPELINE_H
