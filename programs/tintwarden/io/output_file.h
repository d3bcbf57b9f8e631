// An output that appears whole or not at all: written to a file without a
// name in the output's folder, given a short temporary name once complete
// and renamed into place.
#ifndef TINTWARDEN_IO_OUTPUT_FILE_H
#define TINTWARDEN_IO_OUTPUT_FILE_H

#include <stdio.h>

#include <string>

namespace tintwarden::cli {

// Has a SIGINT, SIGTERM or SIGHUP remove the named temporary files of the
// outputs being written before it ends the process as it would have.
// Signals ignored when the process started stay ignored.
void remove_temporary_files_on_signals();

// "cannot write: " and the reason for errno error_number; past the file
// size limit, the limit too.
std::string write_failure(int error_number);

enum class TemporaryFile {
    // Unnamed (O_TMPFILE) until committed, so that nothing is left behind
    // however the process ends; named where the file system cannot.
    unnamed_where_possible,
    // Named from the start, as where the file system cannot do otherwise.
    named,
};

class OutputFile {
public:
    // path "-" stands for standard_output, written directly: what reached
    // a pipe cannot be taken back.  So is a path that names a device, a
    // pipe or a socket, which a rename would replace.  Symbolic links are
    // followed: their final target is replaced or created, the links stay.
    OutputFile(std::string path, FILE *standard_output);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Creates the temporary file in the output's folder, with the
    // permissions a new file gets there, or opens what is written directly.
    bool open(TemporaryFile temporary = TemporaryFile::unnamed_where_possible);
    FILE *file() const { return file_; }
    // Flushes and closes the file and renames it over the final name.
    bool commit();

    // The name for messages, and why the last call returned false.
    const std::string &name() const { return name_; }
    const std::string &error() const { return error_; }

private:
    bool fail(const std::string &what);
    bool open_directly(const char *path);
    bool open_in_folder(TemporaryFile temporary);
    bool name_temporary_file();
    void close_file();

    std::string path_;
    std::string name_;
    FILE *standard_output_;
    FILE *file_ = nullptr;
    // file_ was opened here and is closed here (not standard output).
    bool owns_file_ = false;
    // The output's folder, and its own name there, when written through a
    // temporary file.
    int folder_ = -1;
    std::string base_name_;
    // The temporary file's slot in the table the signal handler reads,
    // from when it has a name until it is renamed or removed; -1 for none.
    int named_slot_ = -1;
    std::string error_;
};

}  // namespace tintwarden::cli

#endif  // TINTWARDEN_IO_OUTPUT_FILE_H
