// The built binary, as a shell runs it: exit statuses and messages, pipes
// through standard input and output, a full disk, a file size limit, a
// signal while writing, a terminal on standard output, and the memory that
// huge damaged files take.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <tintwarden.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "png_fixture.h"
#include "reference.h"
#include "runner.h"

namespace {

// Starts the built program with a list of arguments and compares its exit status, both output
// streams and, for damaged files, its peak memory. The optional second argument of run_binary sets
// up the surroundings: the text on standard input, a path to put on standard output, a file size
// limit and an address space limit, in that order. The expected statuses are 0 for success, 1 when
// an input or an output fails and 2 for wrong usage. Tests that need files make a TempDir of their
// own, so they share no state and can run in any order. The signal test uses RunningBinary
// instead, because it has to act while the program is still at work.
TEST(Binary, VersionHelpAndUsage) {
    const Outcome version = run_binary({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tintwarden " TINTWARDEN_VERSION_STRING "\n");

    // Help is given whether the option stands alone, after a command or before one, and -h does
    // the same as --help.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--help"}, {"image", "--help"}, {"--help", "color"}, {"sample", "-h"}}) {
        const Outcome help = run_binary(args);
        EXPECT_EQ(help.status, 0);
        // Searching backwards from position 0 can match at the start of the text and nowhere else,
        // so 0 means that the output begins with these words.
        EXPECT_EQ(help.out.rfind("Usage: tintwarden", 0), 0U) << help.out;
        EXPECT_EQ(help.err, "");
    }

    // Wrong usage keeps standard output empty, so a pipe gets no stray text, and the hint names
    // the command that was typed.
    const Outcome usage = run_binary({"image", "sideways", "a.png", "b.png"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err,
              "tintwarden: unknown filter 'sideways' (tintwarden filters lists them)\n"
              "Try 'tintwarden image --help' for more information.\n");
}

TEST(Binary, ListsTheFilters) {
    const Outcome run = run_binary({"filters"});
    EXPECT_EQ(run.status, 0);
    // Nine lines for the codes 0 to 8: a new filter changes this count.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 9);
    EXPECT_EQ(run.out.rfind("0\tnone\t", 0), 0U);
    // The newline before the 4 ties the code to the start of a line. Without it, a code that
    // merely ends in 4 would match too.
    EXPECT_NE(run.out.find("\n4\tdesaturate-red\t"), std::string::npos);
    EXPECT_NE(run.out.find("\n8\thue-shift-negative\t"), std::string::npos);
}

TEST(Binary, FilterNamesAsTyped) {
    // Underscores and capitals are accepted for hyphens and small letters, and so is the long
    // third spelling with its double s. All three must find the same filter, which takes the red
    // of #ff8000 from 255 to 0 and leaves green at 128.
    for (const char *name : {"desaturate_red", "Desaturate-Red", "SELECTIVE_DESSATURATE_RED"}) {
        const Outcome run = run_binary({"color", name, "#ff8000"});
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.out, "#ff8000\t#008000\tapplied\n") << name;
    }
    // The double s is not accepted in the short name. The command suggests the near name but does
    // not go on with it: status 2, as for other wrong usage.
    const Outcome typo = run_binary({"color", "dessaturate-red", "#ff8000"});
    EXPECT_EQ(typo.status, 2);
    EXPECT_EQ(typo.err,
              "tintwarden: unknown filter 'dessaturate-red'; did you mean 'desaturate-red'? (tintwarden filters lists "
              "them)\nTry 'tintwarden color --help' for more information.\n");
}

TEST(Binary, ColoursFromStandardInput) {
    // A word that is no colour does not stop the run: the good colour before it is still printed,
    // and the status 1 tells a script that something was left out.
    const Outcome run = run_binary({"color", "desaturate-red"}, {"#ff8000 nope\n", "", 0});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "#ff8000\t#008000\tapplied\n");
    EXPECT_EQ(run.err, "tintwarden: line 1: 'nope' is not a colour\n");
}

TEST(Binary, PipesAnImageThrough) {
    const TempDir dir;
    const fixture::Image input = fixture::make_image(fixture::kRgba, 16, 23, 7);
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), input));
    // The first hyphen stands for standard input and the second for standard output. The PNG comes
    // back as bytes in run.out and is saved to a file below, since read_png takes a path.
    const Outcome run = run_binary({"image", "saturate-green", "-", "-"}, {fixture::read_file(dir.path("in.png")), "", 0});
    EXPECT_EQ(run.status, 0) << run.err;
    fixture::write_file(dir.path("out.png"), run.out);
    const std::optional<fixture::Image> output = fixture::read_png(dir.path("out.png"));
    ASSERT_TRUE(output);
    // The reference takes the filter by its code, here 2 for saturate-green.
    expect_same_image(*output, expected_output(input, 2));
}

TEST(Binary, DamagedStandardInput) {
    // These eight bytes are the whole PNG signature, so the input is recognised as a PNG and then
    // ends before its first chunk. The message says "standard input" where a file's path would
    // stand.
    const Outcome run = run_binary({"image", "1", "-", "-"}, {"\x89PNG\r\n\x1a\n", "", 0});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tintwarden: standard input: truncated file\n");
}

TEST(Binary, FileNamedLikeAnOption) {
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("-in.png"), fixture::make_image(fixture::kRgb, 8, 5, 5)));
    const Outcome run = run_binary({"image", "1", "--level", "9", "--", dir.path("-in.png"), dir.path("-out.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fixture::read_png(dir.path("-out.png")));
}

TEST(Binary, FullDiskOnStandardOutput) {
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), fixture::make_image(fixture::kRgb, 8, 23, 7)));
    // Two of these write PNG data and two write text, so both ways of writing to standard output
    // have to notice the failure.
    const std::vector<std::vector<std::string>> commands = {
        {"image", "1", dir.path("in.png"), "-"}, {"sample", "-"}, {"color", "1", "#ff8000"}, {"filters"}};
    for (const std::vector<std::string> &args : commands) {
        // Opening /dev/full succeeds and writing to it fails with ENOSPC. Output as short as one
        // colour may stay in a buffer until the stream is flushed, so a command that ignored the
        // result of that last flush would wrongly end with 0.
        const Outcome run = run_binary(args, {"", "/dev/full", 0});
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_NE(run.err.find("tintwarden: standard output: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("No space left on device\n"), std::string::npos) << run.err;
    }
}

// Past ulimit -f the output too large fails with the limit named and leaves
// what was there before; the other files are still written.
TEST(Binary, FileSizeLimitFailsOnlyTheFileTooLarge) {
    const TempDir dir;
    std::filesystem::create_directory(dir.path("out"));
    // At 16 bits a sample this image has 200 x 100 x 6 = 120000 bytes of samples, and level 0
    // stores them uncompressed, far past the limit of 4096. The small one has 4 x 4 x 3 = 48 bytes
    // and fits easily.
    ASSERT_TRUE(fixture::write_png(dir.path("large.png"), fixture::make_image(fixture::kRgb, 16, 200, 100)));
    ASSERT_TRUE(fixture::write_png(dir.path("small.png"), fixture::make_image(fixture::kRgb, 8, 4, 4)));
    fixture::write_file(dir.path("out/large.png"), "the old output");
    // The file that fails comes first and there is one job, so small.png is written after the
    // failure and shows that the run went on.
    const Outcome run = run_binary({"image", "1", "-j", "1", "--level", "0", "-o", dir.path("out"),
                                    dir.path("large.png"), dir.path("small.png")},
                                   {"", "", 4096});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tintwarden: " + dir.path("out/large.png") +
                           ": cannot write: File too large: the file size limit (ulimit -f) is 4096 bytes\n");
    EXPECT_EQ(fixture::read_file(dir.path("out/large.png")), "the old output");
    EXPECT_TRUE(fixture::read_png(dir.path("out/small.png")));
    // Two entries are the old large.png and the new small.png; a third would be a temporary file
    // left by the failed write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path("out")), {}), 2);
}

// Under ulimit -v an adaptation whose table does not fit fails with the
// message, on whichever of its threads the memory ran out, and writes no
// .cube file.
TEST(Binary, AdaptationOutOfMemoryFailsCleanly) {
#ifndef TINTWARDEN_TEST_ADDRESS_LIMITS
    GTEST_SKIP() << "the sanitizers and valgrind need more address space than the limit";
#else
    const TempDir dir;
    // A cube of side 129 has 129 x 129 x 129 = 2146689 entries. The last field limits the address
    // space to 300 MiB, given in bytes.
    const Outcome run = run_binary({"adapt", "deutan", "--colors", "#ef4444,#22c55e,#f59e0b,#3b82f6", "--cube-size",
                                    "129", "--cube", dir.path("map.cube")},
                                   {"", "", 0, 300L << 20});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tintwarden: out of memory\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path("map.cube")));
#endif
}

// Whether process pid has a file open in folder other than skipped.
bool has_open_in(int pid, const std::string &folder, const std::string &skipped) {
    // With an error code the iterator does not throw when the folder cannot be opened, as when the
    // process has already gone. The loop then has nothing to visit and the answer is false.
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        // A descriptor can be closed between the listing and this call. The link then reads as an
        // empty path, which matches nothing.
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // The slash keeps a folder whose name merely begins the same from matching. A file without
        // a name, or one already deleted, still shows a target under its folder here, so an output
        // that is not yet visible in a listing is found too.
        if (target.starts_with(folder + "/") && target != skipped) {
            return true;
        }
    }
    return false;
}

// Ended by a signal while it writes, the command leaves no temporary file
// and the old output whole, and its status names the signal.
TEST(Binary, SignalWhileWritingLeavesTheOldOutput) {
    const TempDir dir;
    // About 9 MB of samples (1500 x 1000 x 6), compressed at level 9, keep the command writing
    // long enough for the loop below to catch it.
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), fixture::make_image(fixture::kRgb, 16, 1500, 1000)));
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        // Written afresh for each signal, so that every round starts from the same old output.
        fixture::write_file(dir.path("out.png"), "the old output");
        RunningBinary running({"image", "1", "--level", "9", dir.path("in.png"), dir.path("out.png")});
        bool writing = false;
        // Looks every half millisecond, for at least 10 seconds in all (20000 x 500 microseconds),
        // and stops as soon as the output is open. A signal sent earlier could end the program
        // before it had anything to leave behind.
        for (int i = 0; i < 20000 && !writing; ++i) {
            writing = has_open_in(running.pid(), dir.root(), dir.path("in.png"));
            if (!writing) {
                usleep(500);
            }
        }
        ASSERT_TRUE(writing) << "the output was never opened";
        ASSERT_EQ(kill(running.pid(), signal_number), 0);
        const Outcome run = running.wait();
        // The status is the one a shell reports: 130 for SIGINT (2), 137 for SIGKILL (9).
        EXPECT_EQ(run.status, 128 + signal_number) << strsignal(signal_number) << ": " << run.err;
        EXPECT_EQ(fixture::read_file(dir.path("out.png")), "the old output") << strsignal(signal_number);
        // SIGKILL cannot be caught, so no handler can tidy up after it. The check holds for it
        // only if no temporary name stands in the folder while the data is being written.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "out.png"})) << strsignal(signal_number);
    }
}

// PNG data would only garble a terminal: refused before anything is done.
TEST(Binary, NoImageOntoATerminal) {
    // Opens a new pseudo-terminal, whose other end will be the program's standard output. O_NOCTTY
    // keeps it from becoming the test's own controlling terminal. The other end can be opened only
    // after grantpt and unlockpt.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // Copied at once, since ptsname returns a buffer that a later call may overwrite.
    const std::string terminal = ptsname(master);
    const TempDir dir;
    ASSERT_TRUE(fixture::write_png(dir.path("in.png"), fixture::make_image(fixture::kRgb, 8, 23, 7)));
    const std::vector<std::vector<std::string>> commands = {
        {"image", "1", dir.path("in.png"), "-"}, {"sample", "-"}, {"simulate", "protan", dir.path("in.png"), "-"}};
    for (const std::vector<std::string> &args : commands) {
        const Outcome run = run_binary(args, {"", terminal, 0});
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_EQ(run.err, "tintwarden: standard output is a terminal, not a place for PNG data; redirect it to a "
                           "file or a pipe\nTry 'tintwarden " +
                               args[0] + " --help' for more information.\n");
    }
    (void)fcntl(master, F_SETFL, O_NONBLOCK);
    char shown[64];
    // With O_NONBLOCK set, a read that finds nothing fails at once where it could otherwise wait
    // for ever. A result above 0 would mean that bytes were written to the terminal.
    EXPECT_LE(read(master, shown, sizeof shown), 0) << "something reached the terminal";
    close(master);
}

TEST(Binary, SampleIsAColourfulImage) {
    const TempDir dir;
    const Outcome run = run_binary({"sample", dir.path("sample.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::optional<fixture::Image> sample = fixture::read_png(dir.path("sample.png"));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->color_type, fixture::kRgb);
    std::set<uint32_t> colours;
    // Takes three samples a pixel; the i + 2 keeps the last read inside the vector.
    for (size_t i = 0; i + 2 < sample->samples.size(); i += 3) {
        // Packs a pixel into one number so that the set can count distinct colours: 255, 128, 0
        // becomes 0xff8000.
        colours.insert(uint32_t{sample->samples[i]} << 16 | uint32_t{sample->samples[i + 1]} << 8 |
                       sample->samples[i + 2]);
    }
    EXPECT_GT(colours.size(), 50000U);
    // IHDR comes first in a PNG, so index 1 is the chunk right after it.
    EXPECT_EQ(fixture::file_chunks(dir.path("sample.png"))[1].name, "sRGB");
}

// Files that claim huge images and stop a few bytes into their data: the
// memory taken follows the data that arrives, and an image whose rows
// could not fit in what a file may take is refused before any is taken.
struct HugeCase {
    const char *name;
    uint32_t width;
    uint32_t height;
    bool interlaced;
    // What the message says after the path, without the newline.
    std::string reason;
};

// googletest calls this to show the parameter when a test fails; otherwise it would dump the bytes
// of the struct.
void PrintTo(const HugeCase &c, std::ostream *out) { *out << c.name; }

class HugeTruncated : public ::testing::TestWithParam<HugeCase> {};

// Far below the 2 GiB a single row or image of these would take, with
// room for sanitizers and emulators.
constexpr long kSmallMemoryKib = 256 << 10;

TEST_P(HugeTruncated, FailWithLittleMemory) {
    const HugeCase &row = GetParam();
    const TempDir dir;
    // At 16 bits RGBA a pixel takes 8 bytes, so each of the three sizes, all 2^28 pixels, would
    // need 2 GiB if it were held whole.
    fixture::write_file(dir.path("in.png"), fixture::truncated_png(row.width, row.height, 16, fixture::kRgba, row.interlaced));
    // One command writes an image and the other only reads one; both must fail with the same
    // message.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"image", "1", dir.path("in.png"), dir.path("out.png")},
                                                  std::vector<std::string>{"score", dir.path("in.png")}}) {
        const Outcome run = run_binary(args);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.err, "tintwarden: " + dir.path("in.png") + ": " + row.reason + "\n") << args[0];
        // The limit is 256 << 10 = 262144 KiB, which is 256 MiB.
        EXPECT_LT(run.max_rss_kib, kSmallMemoryKib) << args[0];
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.png"});
}

// All three claim exactly 268435456 pixels, the number --max-pixels has in the message, so none is
// refused for its pixel count. The first two get as far as their missing data. In the last a
// single row is the whole image, and it is refused for the memory that row needs. The function at
// the end turns the case name into the test name, so names must keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, HugeTruncated,
    ::testing::Values(HugeCase{"interlaced_16384_square", 16384, 16384, true, "truncated file"},
                      HugeCase{"interlaced_one_column", 1, 1U << 28, true, "truncated file"},
                      HugeCase{"one_row", 1U << 28, 1, false,
                               "needs 6145 MiB of memory to read, more than the 2304 MiB that --max-pixels 268435456 "
                               "allows"}),
    [](const auto &test) { return std::string(test.param.name); });

// Each job takes only what its data needs.
TEST(Binary, HugeTruncatedFilesFourAtOnce) {
    const TempDir dir;
    std::filesystem::create_directory(dir.path("out"));
    std::vector<std::string> args = {"image", "1", "-j", "4", "-o", dir.path("out")};
    for (int i = 0; i < 4; ++i) {
        args.push_back(dir.path("in" + std::to_string(i) + ".png"));
        fixture::write_file(args.back(), fixture::truncated_png(16384, 16384, 16, fixture::kRgba, true));
    }
    const Outcome run = run_binary(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 4) << run.err;
    // The same bound as for one file, though four are read at once: a buffer sized from the header
    // in each job would break it.
    EXPECT_LT(run.max_rss_kib, kSmallMemoryKib);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path("out")));
}

}  // namespace
