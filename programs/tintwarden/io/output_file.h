// An output that appears whole or not at all: written to a temporary file
// beside its final name and renamed into place once complete.
#ifndef TINTWARDEN_IO_OUTPUT_FILE_H
#define TINTWARDEN_IO_OUTPUT_FILE_H

#include <stdio.h>
#include <sys/types.h>

#include <string>

namespace tintwarden::cli {

// The process's file-creation mask.  Reading it means setting it for a
// moment, so call this before any thread starts.
mode_t read_umask();

class OutputFile {
public:
    // path "-" stands for standard_output, written directly: what reached
    // a pipe cannot be taken back.  So is a path that names a device, a
    // pipe or a socket, which a rename would replace.  A symbolic link is
    // followed: its target is replaced, the link stays.
    OutputFile(std::string path, FILE *standard_output);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Creates the temporary file in the output's folder, with the
    // permissions a new file would get under umask, or opens what is
    // written directly.
    bool open(mode_t umask);
    FILE *file() const { return file_; }
    // Flushes and closes the file and renames it over the final name.
    bool commit();

    // The name for messages, and why the last call returned false.
    const std::string &name() const { return name_; }
    const std::string &error() const { return error_; }

private:
    bool fail(const char *what);
    bool open_directly(const char *path);

    std::string path_;
    std::string name_;
    std::string temporary_;
    FILE *standard_output_;
    FILE *file_ = nullptr;
    // file_ was opened here and is closed here (not standard output).
    bool owns_file_ = false;
    std::string error_;
};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_OUTPUT_FILE_H
