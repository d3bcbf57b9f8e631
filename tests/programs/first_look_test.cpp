// The image pipeline's first look: a transform that reads every row before
// it changes one gets the same rows again, whether they were held in memory
// or read from the file a second time; rows enough for several bands held
// are changed on several threads.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "formats.h"
#include "io/image_pipeline.h"
#include "png_fixture.h"
#include "runner.h"

namespace {

using tintwarden::cli::FirstLook;
using tintwarden::cli::PngImage;
using tintwarden::cli::RowsRead;

// Looks at every row, then turns each byte b of a row into 255 - b (which
// for 8- and 16-bit samples is the maximum less the sample); other kinds of
// row are left as they are.
class InvertingTransform final : public tintwarden::cli::PixelTransform {
public:
    InvertingTransform(std::atomic<size_t> &looked, std::atomic<size_t> &changed) : looked_(looked), changed_(changed) {}

    bool look(const PngImage &image, FirstLook &rows) override {
        inverts_ = image.bit_depth >= 8 && image.color_type != tintwarden::cli::PngColorType::palette;
        row_bytes_ = rows.row_bytes();
        if (rows.read([this](uint8_t * /*row*/) {
                ++looked_;
                return true;
            }) != RowsRead::done) {
            return fail(rows.error());
        }
        return true;
    }
    bool begin(PngImage & /*image*/) override { return true; }
    bool transform_row(uint8_t *row) override {
        if (inverts_) {
            for (size_t i = 0; i < row_bytes_; ++i) {
                row[i] = static_cast<uint8_t>(255 - row[i]);
            }
        }
        ++changed_;
        return true;
    }

private:
    std::atomic<size_t> &looked_;
    std::atomic<size_t> &changed_;
    bool inverts_ = false;
    size_t row_bytes_ = 0;
};

struct PipelineRun {
    tintwarden::cli::ExitStatus status;
    std::string err;
    size_t looked;
    size_t changed;
};

// Runs the pipeline on in (a path, or "-" for input) into out.
PipelineRun run_pipeline(const std::string &in, const std::string &out, FILE *input, size_t held_row_bytes) {
    tintwarden::cli::Options options;
    options.operands = {in};
    options.output = out;
    const std::unique_ptr<FILE, int (*)(FILE *)> err(tmpfile(), fclose);
    std::atomic<size_t> looked{0};
    std::atomic<size_t> changed{0};
    const auto status = tintwarden::cli::run_image_pipeline(
        options, {input, stdout, err.get()},
        [&](const std::string &) { return std::make_unique<InvertingTransform>(looked, changed); }, held_row_bytes);
    rewind(err.get());
    std::string said(4096, '\0');
    said.resize(fread(said.data(), 1, said.size(), err.get()));
    return {status, said, looked, changed};
}

class FirstLookRows : public ::testing::TestWithParam<Format> {};

TEST_P(FirstLookRows, ComeAgainHeldOrReadTwice) {
    const TempDir dir;
    fixture::Image image = make_input(GetParam(), 301, 300);
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), image));
    const bool inverted = image.bit_depth >= 8 && image.color_type != fixture::kPalette;
    if (inverted) {
        const int most = image.bit_depth == 16 ? 65535 : 255;
        std::ranges::transform(image.samples, image.samples.begin(),
                               [most](uint16_t sample) { return static_cast<uint16_t>(most - sample); });
    }
    const std::unique_ptr<FILE, int (*)(FILE *)> input(fopen(dir.path("in.png").c_str(), "rb"), fclose);
    struct Case {
        const char *name;
        std::string in;
        size_t held_row_bytes;
    };
    for (const Case &c : {Case{"held", dir.path("in.png"), tintwarden::cli::kHeldRowBytes},
                          Case{"read twice", dir.path("in.png"), 0}, Case{"input read twice", "-", 0}}) {
        SCOPED_TRACE(c.name);
        rewind(input.get());
        const PipelineRun run = run_pipeline(c.in, dir.path("out.png"), input.get(), c.held_row_bytes);
        ASSERT_EQ(run.status, tintwarden::cli::ExitStatus::success) << run.err;
        EXPECT_EQ(run.looked, image.height);
        EXPECT_EQ(run.changed, image.height);
        const std::optional<fixture::Image> written = fixture::read_png(dir.path("out.png"));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->samples, image.samples);
    }
}

INSTANTIATE_TEST_SUITE_P(SomeFormats, FirstLookRows,
                         ::testing::Values(format_named("rgb8"), format_named("rgba16"), format_named("palette4"),
                                           format_named("rgb8_interlaced"), format_named("grey_alpha16_interlaced")),
                         [](const auto &test) { return std::string(test.param.name); });

// Input from a pipe cannot be read twice; the command that needs it to be
// buffers it first.
TEST(FirstLook, InputThatCannotBeReadAgainFails) {
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), make_input(format_named("rgb8"))));
    const std::string png = fixture::read_file(dir.path("in.png"));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], png.data(), png.size()), static_cast<ssize_t>(png.size()));
    close(ends[1]);
    const std::unique_ptr<FILE, int (*)(FILE *)> input(fdopen(ends[0], "rb"), fclose);
    const PipelineRun run = run_pipeline("-", dir.path("out.png"), input.get(), 0);
    EXPECT_EQ(run.status, tintwarden::cli::ExitStatus::failure);
    EXPECT_NE(run.err.find("cannot read it again"), std::string::npos) << run.err;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.png"});
}

}  // namespace
