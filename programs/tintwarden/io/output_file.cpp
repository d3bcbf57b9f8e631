#include "io/output_file.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "io/standard_stream.h"

namespace tintwarden::cli {

mode_t read_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

OutputFile::OutputFile(std::string path, FILE *standard_output)
    : path_(std::move(path)), name_(is_standard_stream(path_) ? "standard output" : path_), standard_output_(standard_output) {}

OutputFile::~OutputFile() {
    if (owns_file_ && file_ != nullptr) {
        (void)fclose(file_);
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
    }
}

bool OutputFile::fail(const char *what) {
    error_ = std::string(what) + ": " + strerror(errno);
    return false;
}

bool OutputFile::open_directly(const char *path) {
    file_ = fopen(path, "wb");
    if (file_ == nullptr) {
        return fail("cannot open");
    }
    owns_file_ = true;
    return true;
}

bool OutputFile::open(mode_t umask) {
    if (is_standard_stream(path_)) {
        file_ = standard_output_;
        return true;
    }
    struct stat existing {};
    if (stat(path_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        return open_directly(path_.c_str());
    }
    std::error_code link_error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path_, link_error))) {
        const std::filesystem::path target = std::filesystem::weakly_canonical(path_, link_error);
        if (link_error) {
            errno = link_error.value();
            return fail("cannot follow the link");
        }
        path_ = target.string();
    }
    const std::filesystem::path final_path(path_);
    std::filesystem::path folder = final_path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const std::string pattern = (folder / ("." + final_path.filename().string() + ".XXXXXX")).string();
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return fail("cannot create");
    }
    temporary_ = temporary.data();
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        close(fd);
        return fail("cannot write");
    }
    owns_file_ = true;
    // mkstemp makes the file private; a new output gets what umask allows.
    if (fchmod(fd, static_cast<mode_t>(0666 & ~umask)) != 0) {
        return fail("cannot set its permissions");
    }
    return true;
}

bool OutputFile::commit() {
    if (!owns_file_) {
        if (fflush(file_) != 0 || ferror(file_) != 0) {
            return fail("cannot write");
        }
        return true;
    }
    FILE *closing = file_;
    file_ = nullptr;
    const bool written = fflush(closing) == 0 && ferror(closing) == 0;
    const int flush_errno = errno;
    if (fclose(closing) != 0 || !written) {
        if (!written) {
            errno = flush_errno;
        }
        return fail("cannot write");
    }
    if (temporary_.empty()) {
        return true;
    }
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        return fail("cannot rename into place");
    }
    temporary_.clear();
    return true;
}

}  // namespace tintwarden::cli
