/*
 * Runs the command under test and collects its exit status, output and errors, either by calling
 * it inside the test process or by starting the built binary. In-process runs hand it three
 * temporary files as its streams and read them back afterwards. Binary runs fork a child whose
 * streams are files, kept in a private temporary folder unless output is sent elsewhere; wait()
 * reaps the child and reads them, and run_binary() does both in turn.
 */
#include "runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string_view>

#include "cli/dispatch.h"
#include "png_fixture.h"

namespace {

std::string read_all(FILE *file) {
    std::string text;
    rewind(file);
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    return text;
}

}  // namespace

Outcome run_in_process(const std::vector<std::string> &args, const std::string &input) {
    FILE *in = tmpfile();
    FILE *out = tmpfile();
    FILE *err = tmpfile();
    if (fwrite(input.data(), 1, input.size(), in) != input.size()) {
        ADD_FAILURE() << "cannot write standard input";
    }
    // The command must read its input from the start, not from where fwrite stopped.
    rewind(in);
    const std::vector<std::string_view> views(args.begin(), args.end());
    Outcome run;
    run.status = static_cast<int>(tintwarden::cli::run_command_line(views, {in, out, err}));
    (void)fflush(out);
    (void)fflush(err);
    run.out = read_all(out);
    run.err = read_all(err);
    (void)fclose(in);
    (void)fclose(out);
    (void)fclose(err);
    return run;
}

RunningBinary::RunningBinary(const std::vector<std::string> &args, const BinaryOptions &options)
    : keeps_output_(options.stdout_path.empty()) {
    const std::string in_path = streams_.path("in");
    const std::string out_path = keeps_output_ ? streams_.path("out") : options.stdout_path;
    const std::string err_path = streams_.path("err");
    fixture::write_file(in_path, options.input);

    std::vector<std::string> command;
    const char *const emulator = TINTWARDEN_TEST_EMULATOR;
    if (emulator[0] != '\0') {
        command.emplace_back(emulator);
    }
    command.push_back(TINTWARDEN_COMMAND_PATH);
    command.insert(command.end(), args.begin(), args.end());
    // One slot more than the arguments stays null, as execv needs. The pointers lead into command,
    // which must not change from here on.
    std::vector<char *> argv(command.size() + 1, nullptr);
    std::ranges::transform(command, argv.begin(), [](std::string &arg) { return arg.data(); });

    child_ = fork();
    if (child_ == 0) {
        const int in = open(in_path.c_str(), O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            // _exit leaves out the exit handlers and the buffered output that the child inherited
            // from the test process.
            _exit(127);
        }
        // As a shell starts a command: every signal with its default action.
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE}) {
            (void)signal(signal_number, SIG_DFL);
        }
        // Limits survive execv, so setting them in the child confines the command and not the test
        // process.
        if (options.file_size_limit > 0) {
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.address_space_limit > 0) {
            const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                               static_cast<rlim_t>(options.address_space_limit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (child_ < 0) {
        ADD_FAILURE() << "cannot run " << TINTWARDEN_COMMAND_PATH;
    }
}

RunningBinary::~RunningBinary() {
    // wait() sets child_ to -1, so a process already reaped, whose number may be in use again, is
    // not killed here.
    if (child_ > 0) {
        (void)kill(child_, SIGKILL);
        (void)waitpid(child_, nullptr, 0);
    }
}

Outcome RunningBinary::wait() {
    Outcome run;
    int status = 0;
    rusage usage{};
    if (child_ < 0 || wait4(child_, &status, 0, &usage) != child_) {
        ADD_FAILURE() << "cannot wait for " << TINTWARDEN_COMMAND_PATH;
        return run;
    }
    child_ = -1;
    // A command ended by SIGKILL (9) gives 137, as in a shell.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.max_rss_kib = usage.ru_maxrss;
    // Output sent elsewhere leaves run.out empty.
    if (keeps_output_) {
        run.out = fixture::read_file(streams_.path("out"));
    }
    run.err = fixture::read_file(streams_.path("err"));
    return run;
}

Outcome run_binary(const std::vector<std::string> &args, const BinaryOptions &options) {
    // The temporary lives until the Outcome is complete; only then does its destructor remove the
    // stream files.
    return RunningBinary(args, options).wait();
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tintwarden-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so root_ is taken from pattern after the call.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    root_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ignored);
}

std::vector<std::string> TempDir::names() const {
    std::vector<std::string> names;
    std::ranges::transform(std::filesystem::directory_iterator(root_), std::back_inserter(names),
                           [](const std::filesystem::directory_entry &entry) {
                               return entry.path().filename().string();
                           });
    // Directory iteration has no set order, and tests compare the list as a whole.
    std::sort(names.begin(), names.end());
    return names;
}
