/*
 * Opens a named file, or takes the standard input it was given for "-". Only a file it opened
 * itself is closed on destruction.
 */
#include "io/input_file.h"

#include <errno.h>
#include <string.h>

namespace tintwarden::cli {

InputFile::~InputFile() {
    if (owns_file_) {
        (void)fclose(file_);
    }
}

bool InputFile::open(const char *mode) {
    if (is_standard_stream(path_)) {
        file_ = standard_input_;
        return true;
    }
    file_ = fopen(path_.c_str(), mode);
    if (file_ == nullptr) {
        error_ = strerror(errno);
        return false;
    }
    owns_file_ = true;
    return true;
}

}  // namespace tintwarden::cli
