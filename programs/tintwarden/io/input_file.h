// An input file, or standard input for the name "-".
#ifndef TINTWARDEN_IO_INPUT_FILE_H
#define TINTWARDEN_IO_INPUT_FILE_H

#include <stdio.h>

#include <string>
#include <string_view>
#include <utility>

#include "io/standard_stream.h"

namespace tintwarden::cli {

// The name of an input in messages.
inline std::string input_name(std::string_view path) {
    return is_standard_stream(path) ? "standard input" : std::string(path);
}

class InputFile {
public:
    InputFile(std::string path, FILE *standard_input) : path_(std::move(path)), standard_input_(standard_input) {}
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // Opens the file with fopen's mode ("rb", "r"); standard input is
    // already open.  False with the reason in error().
    bool open(const char *mode);
    FILE *file() const { return file_; }

    std::string name() const { return input_name(path_); }
    const std::string &error() const { return error_; }

private:
    std::string path_;
    FILE *standard_input_;
    FILE *file_ = nullptr;
    bool owns_file_ = false;
    std::string error_;
};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_INPUT_FILE_H
