// The temporary file an output is written to: without a name until it is
// committed, or where the file system cannot do that, under a short name
// that an interrupting signal removes.
#include "io/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "png_fixture.h"
#include "runner.h"

namespace {

using tintwarden::cli::OutputFile;
using tintwarden::cli::TemporaryFile;

// The longest name a file may have, for a temporary name made from it to
// overflow.
std::string longest_name(const TempDir &dir) { return dir.path(std::string(251, 'n') + ".png"); }

TEST(OutputFile, NothingIsNamedUntilCommitted) {
    const TempDir dir;
    const std::string output = longest_name(dir);
    fixture::write_file(output, "old");
    {
        OutputFile file(output, stdout);
        ASSERT_TRUE(file.open()) << file.error();
        ASSERT_EQ(fputs("new", file.file()), 1);
        EXPECT_EQ(dir.names().size(), 1U);
        ASSERT_TRUE(file.commit()) << file.error();
    }
    EXPECT_EQ(fixture::read_file(output), "new");
    EXPECT_EQ(dir.names().size(), 1U);
}

TEST(OutputFile, NamedTemporaryFile) {
    const TempDir dir;
    const std::string output = longest_name(dir);
    fixture::write_file(output, "old");
    {
        OutputFile file(output, stdout);
        ASSERT_TRUE(file.open(TemporaryFile::named)) << file.error();
        ASSERT_EQ(fputs("new", file.file()), 1);
        const std::vector<std::string> names = dir.names();
        ASSERT_EQ(names.size(), 2U);
        EXPECT_EQ(names[0].rfind(".tintwarden-", 0), 0U) << names[0];
        EXPECT_EQ(names[0].size(), 18U) << names[0];
        ASSERT_TRUE(file.commit()) << file.error();
    }
    EXPECT_EQ(fixture::read_file(output), "new");
    EXPECT_EQ(dir.names().size(), 1U);
    {
        // Not committed: removed.
        OutputFile file(output, stdout);
        ASSERT_TRUE(file.open(TemporaryFile::named)) << file.error();
        EXPECT_EQ(dir.names().size(), 2U);
    }
    EXPECT_EQ(fixture::read_file(output), "new");
    EXPECT_EQ(dir.names().size(), 1U);
}

// In a child process, which the signal ends as it would have without the
// handler.
TEST(OutputFile, SignalRemovesTheNamedTemporaryFile) {
    const TempDir dir;
    const std::string output = dir.path("out.png");
    fixture::write_file(output, "old");
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t child = fork();
        if (child == 0) {
            tintwarden::cli::remove_temporary_files_on_signals();
            OutputFile file(output, stdout);
            if (!file.open(TemporaryFile::named) || fputs("new", file.file()) < 0 || fflush(file.file()) != 0) {
                _exit(1);
            }
            (void)kill(getpid(), signal_number);
            _exit(2);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << strsignal(signal_number) << ": exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, signal_number) << strsignal(signal_number);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"out.png"}) << strsignal(signal_number);
        EXPECT_EQ(fixture::read_file(output), "old");
    }
}

}  // namespace
