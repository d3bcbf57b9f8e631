// The PNG writer's bands: every kind of image across band edges and at
// each row-filter choice, read back by libpng (and pngcheck where
// installed); a write that fails part way; and the threads it may use.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <tuple>
#include <vector>

#include "cli/workers.h"
#include "formats.h"
#include "io/band_deflater.h"
#include "io/png_file.h"
#include "png_fixture.h"
#include "reference.h"
#include "runner.h"

namespace {

using tintwarden::cli::band_rows;

// Wide enough that a band holds only 8 rows of any kind.
uint32_t width_of_eight_row_bands(const Format &format) {
    const fixture::Image one = fixture::make_image(format.color_type, format.bit_depth, 1, 1);
    return static_cast<uint32_t>(tintwarden::cli::kBandBytes / 8 * 8 /
                                 static_cast<size_t>(one.channels() * format.bit_depth));
}

bool pngcheck_installed() { return system("pngcheck -h >/dev/null 2>&1") != 127 * 256; }

class BandEdges : public ::testing::TestWithParam<std::tuple<Format, int>> {};

TEST_P(BandEdges, RoundTripThroughLibpng) {
    const auto &[format, level] = GetParam();
    const uint32_t width = width_of_eight_row_bands(format);
    const size_t row_bytes = (size_t{width} * static_cast<size_t>(make_input(format, 1, 6).channels()) *
                                  static_cast<size_t>(format.bit_depth) + 7) / 8;
    const auto rows = static_cast<uint32_t>(band_rows(row_bytes));
    ASSERT_EQ(rows, 8U);
    const TempDir dir;
    // One row, a band but one, a band, a band and one, two bands and one.
    for (const uint32_t height : {1U, rows - 1, rows, rows + 1, 2 * rows + 1}) {
        SCOPED_TRACE("height " + std::to_string(height));
        const fixture::Image input = make_input(format, width, height);
        ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
        const Outcome run = run_in_process({"image", "0", dir.path("in.png"), dir.path("out.png"), "--threads", "4",
                                            "--level", std::to_string(level)});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::optional<fixture::Image> output = fixture::read_png(dir.path("out.png"));
        ASSERT_TRUE(output);
        expect_same_image(*output, expected_output(input, 0));
        if (pngcheck_installed()) {
            EXPECT_EQ(system(("pngcheck -q " + dir.path("out.png") + " >/dev/null").c_str()), 0);
        }
    }
}

// Level 0 stores unfiltered, 2 filters every row by Sub, 9 searches.
INSTANTIATE_TEST_SUITE_P(EveryKind, BandEdges, ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::Values(0, 2, 9)),
                         [](const auto &test) {
                             return std::string(std::get<0>(test.param).name) + "_level" +
                                    std::to_string(std::get<1>(test.param));
                         });

TEST(NarrowImages, ManyBandsDeep) {
    // 3 bytes a row: tens of thousands of rows a band.
    const auto rows = static_cast<uint32_t>(band_rows(3));
    const TempDir dir;
    const fixture::Image input = make_input(format_named("rgb8"), 1, 2 * rows + 1);
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    const Outcome run = run_in_process({"image", "0", dir.path("in.png"), dir.path("out.png"), "--threads", "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::optional<fixture::Image> output = fixture::read_png(dir.path("out.png"));
    ASSERT_TRUE(output);
    expect_same_image(*output, expected_output(input, 0));
}

TEST(WriteFailure, InOneBandLeavesNoOutput) {
    const TempDir dir;
    const Format &format = format_named("rgba16");
    // 16 bands of random samples, some 4 MB; the limit falls in the third.
    const fixture::Image input = make_input(format, width_of_eight_row_bands(format), 128);
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    const long limit = static_cast<long>(fixture::read_file(dir.path("in.png")).size() / 6);
    ASSERT_GT(limit, 3 * static_cast<long>(tintwarden::cli::kBandBytes) / 2);
    for (const char *threads : {"1", "4"}) {
        SCOPED_TRACE(std::string("--threads ") + threads);
        const Outcome run = run_binary({"image", "0", dir.path("in.png"), dir.path("out.png"), "--threads", threads},
                                       {"", "", limit});
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find("out.png: cannot write: File too large"), std::string::npos) << run.err;
        EXPECT_EQ(dir.names(), std::vector<std::string>{"in.png"});
    }
}

TEST(ThreadBudget, SharedBetweenJobsAndEachImage) {
    struct Case {
        size_t budget, requested, files, at_once, each;
    };
    for (const Case &c : {
             Case{15, 0, 1, 1, 15},    // one file gets every thread
             Case{15, 0, 32, 15, 1},   // as many files as threads
             Case{15, 4, 32, 4, 3},    // -j 4: the rest split
             Case{15, 32, 32, 15, 1},  // -j beyond the budget
             Case{2, 0, 3, 2, 1},
             Case{1, 8, 5, 1, 1},      // one core
             Case{0, 0, 1, 1, 1},
         }) {
        const auto share = tintwarden::cli::share_threads(c.budget, c.requested, c.files);
        EXPECT_EQ(share.jobs_at_once, c.at_once) << c.budget << " " << c.requested << " " << c.files;
        EXPECT_EQ(share.threads_each, c.each) << c.budget << " " << c.requested << " " << c.files;
        EXPECT_LE(share.jobs_at_once * share.threads_each, std::max<size_t>(c.budget, 1));
    }
}

TEST(ThreadBudget, WriterStartsNoMoreThreadsThanBands) {
    struct Case {
        size_t threads;
        uint32_t height;
        size_t workers;  // 0: the calling thread deflates
    };
    const uint32_t width = 8192;  // RGB8: 10 rows a band
    const auto rows = static_cast<uint32_t>(band_rows(size_t{3} * width));
    for (const Case &c : {Case{1, 10 * rows, 0}, Case{4, 10 * rows, 4}, Case{4, 2 * rows, 2}, Case{4, rows, 0}}) {
        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        {
            tintwarden::cli::RowWriter writer(file, 2, c.threads);
            tintwarden::cli::PngImage image;
            image.width = width;
            image.height = c.height;
            ASSERT_TRUE(writer.begin(image)) << writer.error();
            EXPECT_EQ(writer.worker_threads(), c.workers) << c.threads << " threads, " << c.height << " rows";
            const std::vector<uint8_t> row(size_t{3} * width, 7);
            for (uint32_t y = 0; y < c.height; ++y) {
                ASSERT_TRUE(writer.write_row(row.data())) << writer.error();
            }
            ASSERT_TRUE(writer.finish({})) << writer.error();
        }
        (void)fclose(file);
    }
}

}  // namespace
