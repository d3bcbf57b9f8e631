#include "io/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>

#include "cli/options.h"
#include "io/standard_stream.h"

namespace tintwarden::cli {

namespace {

// The temporary files that have a name, in a fixed table that a signal
// handler can read: one slot for each output written at once.  A thread
// marks its slot busy while it creates, renames or removes the file, with
// the signals blocked; the handler waits for busy slots, then removes the
// named files.
constexpr size_t kSlots = kMaxJobs;
constexpr std::string_view kTemporaryPrefix = ".tintwarden-";
constexpr size_t kRandomLetters = 6;

enum SlotState : int { slot_free, slot_busy, slot_named, slot_removed };

struct Slot {
    std::atomic<int> state{slot_free};
    int folder = -1;
    std::array<char, kTemporaryPrefix.size() + kRandomLetters + 1> name{};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

std::array<Slot, kSlots> slots;
// Set by the handler: no slot may become busy any more.
std::atomic<bool> ending{false};

constexpr std::array kSignals = {SIGINT, SIGTERM, SIGHUP};

void remove_temporaries_and_end(int signal_number) {
    ending = true;
    for (Slot &slot : slots) {
        int state = slot.state.load();
        while (state == slot_busy || state == slot_named) {
            if (state == slot_busy) {
                (void)sched_yield();
                state = slot.state.load();
            } else if (slot.state.compare_exchange_strong(state, slot_removed)) {
                (void)unlinkat(slot.folder, slot.name.data(), 0);
                break;
            }
        }
    }
    (void)signal(signal_number, SIG_DFL);
    (void)raise(signal_number);  // delivered once the handler returns
}

// Keeps the signals from this thread while it holds a slot busy, so that
// the handler never waits on a slot of the thread it runs on.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        (void)sigemptyset(&held);
        for (const int signal_number : kSignals) {
            (void)sigaddset(&held, signal_number);
        }
        (void)pthread_sigmask(SIG_BLOCK, &held, &saved_);
    }
    ~SignalsHeld() { (void)pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t saved_{};
};

// A free slot made busy, or -1 (errno set) once the process is ending.
int take_slot() {
    for (size_t i = 0; i < slots.size(); ++i) {
        int expected = slot_free;
        if (slots[i].state.compare_exchange_strong(expected, slot_busy)) {
            // Checked after the slot is busy: the handler either waits for
            // it or has set ending first.
            if (ending) {
                slots[i].state = slot_free;
                errno = EINTR;
                return -1;
            }
            return static_cast<int>(i);
        }
    }
    errno = EMFILE;
    return -1;
}

// A named slot made busy; false when the handler has removed its file.
bool hold_slot(int slot) {
    int expected = slot_named;
    return slots[static_cast<size_t>(slot)].state.compare_exchange_strong(expected, slot_busy);
}

// Gives slot a new temporary name.
void new_temporary_name(Slot &slot) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint64_t> counter{0};
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        timespec now{};
        (void)clock_gettime(CLOCK_REALTIME, &now);
        bits = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
               (++counter * 0x9e3779b97f4a7c15U) ^ static_cast<uint64_t>(getpid());
    }
    char *letter = std::copy(kTemporaryPrefix.begin(), kTemporaryPrefix.end(), slot.name.data());
    for (size_t i = 0; i < kRandomLetters; ++i, bits /= kLetters.size()) {
        *letter++ = kLetters[bits % kLetters.size()];
    }
    *letter = '\0';
}

// Tries new temporary names for slot until make succeeds or fails for
// another reason than the name being taken.
template <class Make>
int with_new_name(Slot &slot, Make &&make) {
    constexpr int kTries = 100;
    int result = -1;
    for (int i = 0; i < kTries; ++i) {
        new_temporary_name(slot);
        result = make(slot.name.data());
        if (result >= 0 || errno != EEXIST) {
            break;
        }
    }
    return result;
}

// Follows the symbolic links that path ends in, to the file they lead to
// even when it does not exist yet; a relative target counts from its
// link's folder.  False (errno ELOOP) past 40 links, as the kernel allows.
bool follow_links(std::string &path) {
    constexpr int kMaxLinks = 40;
    for (int followed = 0;; ++followed) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return true;  // what a missing folder means is for the caller to say
        }
        if (followed == kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        // st_size may fall short (it does for /proc's links): read until
        // the target fits with room to spare.
        std::string target(std::max<size_t>(static_cast<size_t>(status.st_size), 255) + 1, '\0');
        ssize_t length = 0;
        while ((length = readlink(path.c_str(), target.data(), target.size())) >= 0 &&
               static_cast<size_t>(length) == target.size()) {
            target.resize(2 * target.size());
        }
        if (length < 0) {
            return false;
        }
        target.resize(static_cast<size_t>(length));
        if (target.starts_with('/')) {
            path = target;
        } else {
            path.erase(path.rfind('/') + 1);  // npos + 1: all of it
            path += target;
        }
    }
}

}  // namespace

void remove_temporary_files_on_signals() {
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    (void)sigemptyset(&action.sa_mask);
    for (const int signal_number : kSignals) {
        (void)sigaddset(&action.sa_mask, signal_number);
    }
    for (const int signal_number : kSignals) {
        struct sigaction previous {};
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            (void)sigaction(signal_number, &action, nullptr);
        }
    }
}

std::string write_failure(int error_number) {
    std::string message = std::string("cannot write: ") + strerror(error_number);
    rlimit limit{};
    if (error_number == EFBIG && getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        message += ": the file size limit (ulimit -f) is " + std::to_string(limit.rlim_cur) + " bytes";
    }
    return message;
}

OutputFile::OutputFile(std::string path, FILE *standard_output)
    : path_(std::move(path)), name_(is_standard_stream(path_) ? "standard output" : path_), standard_output_(standard_output) {}

OutputFile::~OutputFile() {
    close_file();
    if (named_slot_ >= 0) {
        const SignalsHeld held;
        if (!hold_slot(named_slot_)) {
            return;  // the process is ending, its handler using folder_
        }
        Slot &slot = slots[static_cast<size_t>(named_slot_)];
        (void)unlinkat(folder_, slot.name.data(), 0);
        slot.state = slot_free;
    }
    if (folder_ >= 0) {
        close(folder_);
    }
}

void OutputFile::close_file() {
    if (owns_file_ && file_ != nullptr) {
        (void)fclose(file_);
    }
    file_ = nullptr;
}

bool OutputFile::fail(const std::string &what) {
    error_ = what + ": " + strerror(errno);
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

bool OutputFile::open(TemporaryFile temporary) {
    if (is_standard_stream(path_)) {
        file_ = standard_output_;
        return true;
    }
    struct stat existing {};
    if (stat(path_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            error_ = "is a folder";
            return false;
        }
        if (!S_ISREG(existing.st_mode)) {
            return open_directly(path_.c_str());
        }
    }
    if (!follow_links(path_)) {
        return fail("cannot follow the link");
    }
    return open_in_folder(temporary);
}

bool OutputFile::open_in_folder(TemporaryFile temporary) {
    const size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
    base_name_ = path_.substr(slash + 1);
    if (base_name_.empty() || base_name_ == "." || base_name_ == "..") {
        error_ = "names no file";
        return false;
    }
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
        return fail("cannot create");
    }
    int fd = -1;
    if (temporary == TemporaryFile::unnamed_where_possible) {
        fd = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // Refused where the file system (or the kernel) has no such files.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return fail("cannot create");
        }
    }
    if (fd < 0) {
        const SignalsHeld held;
        named_slot_ = take_slot();
        if (named_slot_ < 0) {
            return fail("cannot create");
        }
        Slot &slot = slots[static_cast<size_t>(named_slot_)];
        slot.folder = folder_;
        fd = with_new_name(slot, [this](const char *name) {
            return openat(folder_, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        });
        if (fd < 0) {
            const int error_number = errno;
            slot.state = slot_free;
            named_slot_ = -1;
            errno = error_number;
            return fail("cannot create");
        }
        slot.state = slot_named;
    }
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        close(fd);
        return fail("cannot write");
    }
    owns_file_ = true;
    return true;
}

bool OutputFile::name_temporary_file() {
    const std::string open_file = "/proc/self/fd/" + std::to_string(fileno(file_));
    const SignalsHeld held;
    named_slot_ = take_slot();
    if (named_slot_ < 0) {
        return fail("cannot link into its folder");
    }
    Slot &slot = slots[static_cast<size_t>(named_slot_)];
    slot.folder = folder_;
    const int linked = with_new_name(slot, [&](const char *name) {
        // Through /proc, which needs no privilege; without /proc, by the
        // descriptor itself, which needs one.
        const int result = linkat(AT_FDCWD, open_file.c_str(), folder_, name, AT_SYMLINK_FOLLOW);
        return result == 0 || errno != ENOENT ? result : linkat(fileno(file_), "", folder_, name, AT_EMPTY_PATH);
    });
    if (linked != 0) {
        const int error_number = errno;
        slot.state = slot_free;
        named_slot_ = -1;
        errno = error_number;
        return fail("cannot link into its folder");
    }
    slot.state = slot_named;
    return true;
}

bool OutputFile::commit() {
    errno = 0;
    const bool written = fflush(file_) == 0 && ferror(file_) == 0;
    if (!written) {
        error_ = write_failure(errno != 0 ? errno : EIO);
        return false;
    }
    if (!owns_file_) {
        return true;
    }
    if (folder_ >= 0 && named_slot_ < 0 && !name_temporary_file()) {
        return false;
    }
    FILE *closing = file_;
    file_ = nullptr;
    if (fclose(closing) != 0) {
        error_ = write_failure(errno);
        return false;
    }
    if (folder_ < 0) {
        return true;  // written directly
    }
    const SignalsHeld held;
    if (!hold_slot(named_slot_)) {
        errno = EINTR;
        return fail("cannot rename into place");
    }
    Slot &slot = slots[static_cast<size_t>(named_slot_)];
    if (renameat(folder_, slot.name.data(), folder_, base_name_.c_str()) != 0) {
        const int error_number = errno;
        (void)unlinkat(folder_, slot.name.data(), 0);
        slot.state = slot_free;
        named_slot_ = -1;
        errno = error_number;
        return fail("cannot rename into place");
    }
    slot.state = slot_free;
    named_slot_ = -1;
    return true;
}

}  // namespace tintwarden::cli
