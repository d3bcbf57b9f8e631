// How tintwarden image treats its files: an output over its own input, the
// permissions of a new output, several files at once with one of them
// damaged, the progress line on a terminal, outputs through links, long
// names, and the temporary file an output is written to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <thread>

#include "cli/dispatch.h"
#include "png_fixture.h"
#include "reference.h"
#include "runner.h"

namespace {

using namespace std::string_literals;

TEST(Files, OutputMayBeTheInput) {
    const TempDir dir;
    // The samples stay in memory, so the expected picture can still be worked out once the file
    // they were written to has been overwritten.
    const fixture::Image input = fixture::make_image(fixture::kRgba, 8, 23, 7);
    ASSERT_TRUE(fixture::write_png(dir.path("photo.png"), input));
    // The filter is given by name here and by number in expected_output below: hue-shift-positive
    // and 7 have to stand for the same filter or the comparison fails.
    const Outcome run = run_in_process({"image", "hue-shift-positive", dir.path("photo.png"), dir.path("photo.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::optional<fixture::Image> output = fixture::read_png(dir.path("photo.png"));
    ASSERT_TRUE(output);
    expect_same_image(*output, expected_output(input, 7));
    // A temporary file left beside the output would show up as a second name.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"photo.png"});
}

TEST(Files, NewOutputGetsWhatTheUmaskAllows) {
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), fixture::make_image(fixture::kRgb, 8, 3, 3)));
    // An output that was private before is replaced by a new file.
    fixture::write_file(dir.path("out.png"), "old");
    // The old mode has to differ from the one expected at the end, or a run that kept the old
    // permissions would pass too.
    chmod(dir.path("out.png").c_str(), 0600);
    // The mask belongs to the whole process and the command runs inside this one, so the old value
    // is put back straight after the run, before a failing ASSERT can leave the test early.
    const mode_t saved = umask(027);
    const Outcome run = run_in_process({"image", "1", dir.path("in.png"), dir.path("out.png")});
    umask(saved);
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat status {};
    ASSERT_EQ(stat(dir.path("out.png").c_str(), &status), 0);
    // A new file asks for 0666, and the mask 027 takes away group write and everything for others:
    // 0666 & ~0027 = 0640.
    EXPECT_EQ(status.st_mode & 0777, 0640U);
}

// Six images of different kinds and a damaged one, three at a time.  The
// name is matched by the ThreadSanitizer preset's filter.
TEST(Files, SeveralAtOnceThreadsKeepGoingPastADamagedOne) {
    const TempDir dir;
    std::filesystem::create_directory(dir.path("out"));
    const int kinds[][2] = {{fixture::kRgb, 8}, {fixture::kRgba, 16}, {fixture::kPalette, 4},
                            {fixture::kGrey, 2}, {fixture::kRgb, 16}, {fixture::kRgba, 8}};
    std::vector<std::string> args = {"image", "-j", "3", "desaturate-green", "-o", dir.path("out")};
    std::vector<fixture::Image> inputs;
    for (size_t i = 0; i < std::size(kinds); ++i) {
        inputs.push_back(fixture::make_image(kinds[i][0], kinds[i][1], 40, 30, static_cast<uint32_t>(i)));
        const std::string name = dir.path("image" + std::to_string(i) + ".png");
        ASSERT_TRUE(fixture::write_png(name, inputs.back()));
        args.push_back(name);
        // The damaged file follows image2 in the argument list, so three good images still come
        // after it. It holds the first half of image2's bytes: it starts as a proper PNG and then
        // breaks off.
        if (i == 2) {
            fixture::write_file(dir.path("damaged.png"), fixture::read_file(name).substr(0, fixture::read_file(name).size() / 2));
            args.push_back(dir.path("damaged.png"));
        }
    }
    const Outcome run = run_in_process(args);
    EXPECT_EQ(run.status, 1);
    // The whole of the error output is compared, so a second message, or one about a good image,
    // fails the test as well.
    EXPECT_EQ(run.err, "tintwarden: " + dir.path("damaged.png") + ": truncated file\n");
    std::vector<std::string> written;
    std::ranges::transform(std::filesystem::directory_iterator(dir.path("out")), std::back_inserter(written),
                           [](const std::filesystem::directory_entry &entry) {
                               return entry.path().filename().string();
                           });
    // A directory iterator gives names in no particular order, and with three jobs the files may
    // be finished in any order too.
    std::sort(written.begin(), written.end());
    // No damaged.png may appear here, nor any temporary file: a failed input leaves nothing in the
    // output folder.
    EXPECT_EQ(written, (std::vector<std::string>{"image0.png", "image1.png", "image2.png", "image3.png",
                                                 "image4.png", "image5.png"}));
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::optional<fixture::Image> output =
            fixture::read_png(dir.path("out/image" + std::to_string(i) + ".png"));
        ASSERT_TRUE(output) << i;
        expect_same_image(*output, expected_output(inputs[i], 5));
    }
}

TEST(Files, ProgressLineOnATerminal) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    // The other side can be opened through ptsname only after grantpt and unlockpt.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    FILE *terminal = fopen(ptsname(master), "w");
    ASSERT_NE(terminal, nullptr);
    const TempDir dir;
    std::filesystem::create_directory(dir.path("out"));
    std::vector<std::string> args = {"image", "4", "-o", dir.path("out")};
    for (int i = 0; i < 3; ++i) {
        args.push_back(dir.path(std::to_string(i) + ".png"));
        ASSERT_TRUE(fixture::write_png(args.back(), fixture::make_image(fixture::kRgb, 8, 50, 20)));
    }
    // The views point into the strings of args, which must therefore stay unchanged until the
    // command has returned.
    const std::vector<std::string_view> views(args.begin(), args.end());
    FILE *out = tmpfile();
    // Only the error stream is a terminal; standard output is a plain temporary file, so what is
    // read back below was written to the error stream.
    const auto status = tintwarden::cli::run_command_line(views, {stdin, out, terminal});
    (void)fclose(out);
    (void)fclose(terminal);
    EXPECT_EQ(status, tintwarden::cli::ExitStatus::success);
    std::string shown;
    // Closing the stream above has flushed it, so all the text is already waiting. Without
    // O_NONBLOCK a read with nothing left could wait for more; now it returns 0 or -1, and either
    // ends the loop.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(master, buffer, sizeof buffer)) > 0) {
        shown.append(buffer, static_cast<size_t>(got));
    }
    close(master);
    // The carriage return goes back to the start of the line and ESC [K clears it to the end,
    // which lets each update overwrite the one before. Earlier counts may be in the text as well,
    // so the final one is searched for.
    EXPECT_NE(shown.find("\r\033[Ktintwarden: 3/3 files, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" megapixels/s"), std::string::npos) << shown;
    // The line has to be ended at the last, so that whatever is printed next starts on a line of
    // its own. The terminal may turn the newline into \r\n, which still ends in \n.
    EXPECT_TRUE(shown.ends_with('\n')) << shown;
}

}  // namespace

namespace {

// A link is followed: its target gets the new image and the link stays.
TEST(Files, OutputThroughALinkReplacesItsTarget) {
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), fixture::make_image(fixture::kRgb, 8, 5, 4)));
    fixture::write_file(dir.path("target.png"), "old");
    // A relative link is resolved from the folder the link is in, not from the working directory,
    // so this names the target.png beside it.
    ASSERT_EQ(symlink("target.png", dir.path("link.png").c_str()), 0);
    const Outcome run = run_in_process({"image", "7", dir.path("in.png"), dir.path("link.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    // Renaming a finished file onto link.png itself would leave a regular file here and the old
    // contents in target.png.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path("link.png")));
    const std::optional<fixture::Image> output = fixture::read_png(dir.path("target.png"));
    ASSERT_TRUE(output);
    expect_same_image(*output, expected_output(fixture::make_image(fixture::kRgb, 8, 5, 4), 7));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "link.png", "target.png"}));
}

// A link whose target does not exist yet gets it created, the link kept,
// through links in other folders too; past 40 links the output fails.
TEST(Files, OutputThroughDanglingLinksCreatesTheTarget) {
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), fixture::make_image(fixture::kRgb, 8, 5, 4)));
    std::filesystem::create_directory(dir.path("real"));
    std::filesystem::create_directory(dir.path("hop"));
    ASSERT_EQ(symlink("real/target.png", dir.path("link.png").c_str()), 0);
    // Each step starts from the folder of its own link: ../real/two.png is taken from hop, then
    // chained.png from real, so hop/one.png ends at real/chained.png and not at hop/chained.png.
    ASSERT_EQ(symlink("../real/two.png", dir.path("hop/one.png").c_str()), 0);
    ASSERT_EQ(symlink("chained.png", dir.path("real/two.png").c_str()), 0);
    // chain0 to chain39 are 40 links; chain40 is one more.
    for (int i = 0; i <= 40; ++i) {
        // chain0 points at the file, chain1 at chain0 and so on, so opening chainN passes N + 1
        // links: 40 for chain39 and 41 for chain40.
        const std::string next = i == 0 ? "real/far.png" : "chain" + std::to_string(i - 1);
        ASSERT_EQ(symlink(next.c_str(), dir.path("chain" + std::to_string(i)).c_str()), 0);
    }
    // This link points at itself, so following it ends only because the links are counted.
    ASSERT_EQ(symlink("loop", dir.path("loop").c_str()), 0);

    for (const auto &[output, target] : {std::pair<std::string, std::string>{"link.png", "real/target.png"},
                                         {"hop/one.png", "real/chained.png"},
                                         {"chain39", "real/far.png"}}) {
        const Outcome run = run_in_process({"image", "7", dir.path("in.png"), dir.path(output)});
        EXPECT_EQ(run.status, 0) << output << ": " << run.err;
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path(output))) << output;
        EXPECT_TRUE(fixture::read_png(dir.path(target))) << output;
    }
    // The run through chain39 has created real/far.png by now, so chain40 fails for the number of
    // its links and not for want of a target.
    for (const char *output : {"chain40", "loop"}) {
        const Outcome run = run_in_process({"image", "7", dir.path("in.png"), dir.path(output)});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tintwarden: " + dir.path(output) +
                               ": cannot follow the link: Too many levels of symbolic links\n");
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path(output))) << output;
    }
    // The four are the link two.png and the created target.png, chained.png and far.png; a
    // temporary file left in the targets' folder would be a fifth.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path("real")), {}), 4);
}

// Names up to the file system's 255 bytes are written like any other.
TEST(Files, LongestOutputNames) {
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), fixture::make_image(fixture::kRgb, 8, 5, 4)));
    // A temporary name made by adding to the output's name would have 7 bytes to spare at 248 and
    // none at 255.
    for (const size_t length : {size_t{248}, size_t{255}}) {
        const std::string name = std::string(length - 4, 'n') + ".png";
        const Outcome run = run_in_process({"image", "1", dir.path("in.png"), dir.path(name)});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fixture::read_png(dir.path(name))) << length;
        // Each output is removed, so the last check finds in.png alone unless something else was
        // left behind.
        std::filesystem::remove(dir.path(name));
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.png"});
}

// A pipe (or a device) cannot be replaced by a rename: it is written to.
TEST(Files, OutputToAPipeIsWrittenToIt) {
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), fixture::make_image(fixture::kRgba, 8, 6, 3)));
    ASSERT_EQ(mkfifo(dir.path("pipe").c_str(), 0600), 0);
    std::string received;
    // Opening a pipe for reading waits for a writer and the other way round, so the two ends need
    // separate threads. received is shared without a lock and may be looked at only after the
    // join.
    std::thread reader([&] { received = fixture::read_file(dir.path("pipe")); });
    const Outcome run = run_in_process({"image", "1", dir.path("in.png"), dir.path("pipe")});
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat status {};
    // lstat looks at the name itself; a regular file renamed over it would no longer be a pipe.
    ASSERT_EQ(lstat(dir.path("pipe").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    // These are the eight bytes every PNG file starts with.
    EXPECT_EQ(received.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "pipe"}));
}

// Chunks beyond what is held are left out of the output, and said so.
TEST(Files, ChunksBeyondTheLimitAreLeftOutWithAWarning) {
    const TempDir dir;
    fixture::Image input = fixture::make_image(fixture::kRgb, 8, 2, 2);
    for (int i = 0; i < 1010; ++i) {
        // The length 8 keeps the zero byte that parts the keyword from the text in a tEXt chunk;
        // without it the literal would end at "Comment". The number makes each text different.
        input.chunks.push_back({"tEXt", std::string("Comment\0", 8) + std::to_string(i), fixture::Place::before_data});
    }
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    const Outcome run = run_in_process({"image", "1", dir.path("in.png"), dir.path("out.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    // Of 1010 chunks 1000 are kept and 10 are reported. Leaving chunks out is a warning only, so
    // the status stays 0.
    EXPECT_EQ(run.err, "tintwarden: " + dir.path("in.png") + ": warning: chunks left out: 10 past the first 1000 (tEXt)\n");
    const std::vector<fixture::Chunk> kept = fixture::file_chunks(dir.path("out.png"));
    const auto texts = std::ranges::count_if(kept, [](const fixture::Chunk &chunk) { return chunk.name == "tEXt"; });
    EXPECT_EQ(texts, 1000);
}

// Chunks too large to hold, whether the reader or libpng drops them.
TEST(Files, LargeChunksAreLeftOutWithAWarning) {
    const TempDir dir;
    fixture::Image input = fixture::make_image(fixture::kRgb, 8, 2, 2);
    // 9 << 20 bytes are 9 MiB and 18 << 20 are 18 MiB, both over the 8 MiB in the warning. One
    // comes before the image data and one after it, and the warning names them in that order.
    input.chunks = {{"zTXt", std::string(size_t{9} << 20, 'z'), fixture::Place::before_data},
                    {"tEXt", "Kept\0small"s, fixture::Place::before_data},
                    {"tEXt", std::string(size_t{18} << 20, 't'), fixture::Place::after_data}};
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    const Outcome run = run_in_process({"image", "1", dir.path("in.png"), dir.path("out.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "tintwarden: " + dir.path("in.png") + ": warning: chunks left out: 2 larger than 8 MiB (zTXt, tEXt)\n");
    const std::vector<fixture::Chunk> kept = fixture::file_chunks(dir.path("out.png"));
    EXPECT_EQ(kept.size(), 4U);  // IHDR, the small tEXt, IDAT, IEND
}

// Past libpng's default limit of a million pixels a side, both ways.
TEST(Files, WideAndTallImagesRoundTrip) {
    for (const auto &[width, height] : {std::pair<uint32_t, uint32_t>{1000001, 1}, {1, 1000001}}) {
        // A folder for each size, so the second round cannot read back the first one's output.
        const TempDir dir;
        const fixture::Image input = fixture::make_image(fixture::kRgb, 8, width, height);
        ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
        const Outcome run = run_in_process({"image", "4", dir.path("in.png"), dir.path("out.png")});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::optional<fixture::Image> output = fixture::read_png(dir.path("out.png"));
        ASSERT_TRUE(output) << width << " x " << height;
        expect_same_image(*output, expected_output(input, 4));
    }
}

}  // namespace
