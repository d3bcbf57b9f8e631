// Runs the command in-process (its commands linked in) or as its binary,
// and keeps what it printed; and a temporary folder for its files.
#pragma once

#include <string>
#include <vector>

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    // The binary's peak resident memory (run_binary only).
    long max_rss_kib = 0;
};

// Through run_command_line, with standard input holding input.
Outcome run_in_process(const std::vector<std::string> &args, const std::string &input = "");

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path(const std::string &name) const { return root_ + "/" + name; }
    const std::string &root() const { return root_; }
    // The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::string root_;
};

struct BinaryOptions {
    std::string input;
    // Where standard output goes instead of being kept (/dev/full, say).
    std::string stdout_path;
    // A file size limit in bytes, 0 for none; SIGXFSZ as a shell leaves
    // it, to end the process.
    long file_size_limit = 0;
    // An address-space limit in bytes (ulimit -v), 0 for none.
    long address_space_limit = 0;
};

// The built binary (under the test emulator, valgrind say, if any) started
// on its own, for a test to signal while it runs.
class RunningBinary {
public:
    explicit RunningBinary(const std::vector<std::string> &args, const BinaryOptions &options = {});
    ~RunningBinary();  // kills it if it was not waited for
    RunningBinary(const RunningBinary &) = delete;
    RunningBinary &operator=(const RunningBinary &) = delete;
    int pid() const { return child_; }
    // Waits for it to end; status 128 + N when signal N ended it.
    Outcome wait();

private:
    TempDir streams_;
    bool keeps_output_;
    int child_ = -1;
};

// Runs the built binary to its end.
Outcome run_binary(const std::vector<std::string> &args, const BinaryOptions &options = {});
