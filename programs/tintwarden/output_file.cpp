/*
 * Writes an output that replaces its path only once it is complete: open() creates a temporary
 * file in the same folder, since rename() cannot cross file systems, the caller writes to it, and
 * commit() closes it and renames it over the path. While temporary_ is set the destructor deletes
 * that file, so an output that was not committed leaves nothing behind. For "-" the given stream
 * is used directly and not closed here.
 */
#include "output_file.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace tintwarden::cli {

// The mask can only be read by setting it, so it is 0 for a moment for the whole process: call
// this before other threads create files.
mode_t read_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

OutputFile::OutputFile(std::string path, FILE *standard_output)
    : path_(std::move(path)), name_(path_ == "-" ? "standard output" : path_), standard_output_(standard_output) {}

OutputFile::~OutputFile() {
    if (!temporary_.empty()) {
        if (file_ != nullptr) {
            fclose(file_);
        }
        unlink(temporary_.c_str());
    }
}

bool OutputFile::fail(const char *what) {
    error_ = std::string(what) + ": " + strerror(errno);
    return false;
}

bool OutputFile::open(mode_t umask) {
    if (path_ == "-") {
        file_ = standard_output_;
        return true;
    }
    const std::filesystem::path final_path(path_);
    std::filesystem::path folder = final_path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const std::string pattern = (folder / ("." + final_path.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        return fail("cannot create");
    }
    temporary_ = name.data();
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        close(fd);
        return fail("cannot write");
    }
    // mkstemp makes the file private; a new output gets what umask allows.
    if (fchmod(fd, static_cast<mode_t>(0666 & ~umask)) != 0) {
        return fail("cannot set its permissions");
    }
    return true;
}

bool OutputFile::commit() {
    if (temporary_.empty()) {
        if (fflush(file_) != 0 || ferror(file_) != 0) {
            return fail("cannot write");
        }
        return true;
    }
    FILE *file = file_;
    file_ = nullptr;
    const bool written = fflush(file) == 0 && ferror(file) == 0;
    // fclose may change errno, so the flush's reason is kept for fail().
    const int flush_errno = errno;
    if (fclose(file) != 0 || !written) {
        if (!written) {
            errno = flush_errno;
        }
        return fail("cannot write");
    }
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        return fail("cannot rename into place");
    }
    // From here on the destructor has nothing to delete.
    temporary_.clear();
    return true;
}

}  // namespace tintwarden::cli
