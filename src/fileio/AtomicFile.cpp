#include "fileio/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

namespace {

std::atomic<bool> anonymousAllowed{true};

std::string& LastError()
{
    thread_local std::string reason;
    return reason;
}

std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at (the path itself when it is no
// link, or does not exist yet). Saving through a link must replace the file
// it points to, not turn the link into a plain file. False, with the reason
// set, on a loop or a link that may not be followed.
bool FollowLinks(std::string& path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link;
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
        struct stat folder;
        if (stat(DirectoryOf(path).c_str(), &folder) == 0 &&
            !MayFollowLink(folder.st_mode, folder.st_uid, link.st_uid, geteuid())) {
            SetLastFileError("the symbolic link \"" + path +
                             "\" belongs to another user, in a folder everyone may write to; "
                             "it is not followed");
            return false;
        }
        char buffer[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
        if (n < 0) {
            SetLastFileErrorFromCode(errno);
            return false;
        }
        const std::string target(buffer, std::size_t(n));
        path = target[0] == '/' ? target : DirectoryOf(path) + "/" + target;
    }
    SetLastFileErrorFromCode(ELOOP);
    return false;
}

// A name no other file in the folder has: the target's own name (so a
// leftover after a power cut says what it was) behind a dot, with a suffix
// that differs per process, per call and per moment.
std::string TemporaryName(const std::string& target, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    // Room for the suffix within the 255 bytes a file name may have.
    const std::string base = BaseNameOf(target).substr(0, 200);
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const unsigned long mix = (unsigned long)(ticks) ^ (unsigned long)(getpid()) << 20 ^
                              (unsigned long)(counter++) << 8 ^ attempt;
    return DirectoryOf(target) + "/." + base + ".tmp" + std::to_string(mix % 1000000007ul);
}

// Makes sure the rename itself reaches the disk; where a folder cannot be
// synced the file system gives no such promise anyway.
void SyncDirectory(const std::string& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Names of temporaries that a signal ending the process must remove. The
// handler may only read plain memory and call unlink, so the names live in
// fixed slots: 0 free, 1 being filled or emptied, 2 holding a name.
constexpr int kTemporarySlots = 32;
struct TemporarySlot {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
TemporarySlot temporarySlots[kTemporarySlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndEnd(int signal)
{
    const int saved = errno;
    for (TemporarySlot& slot : temporarySlots)
        if (slot.state.load() == 2) unlink(slot.path);
    errno = saved;
    // The handler was installed to reset itself: the signal, raised again,
    // ends the process as it would have without us once the handler returns.
    raise(signal);
}

// Only where a signal would end the process anyway: a program that handles
// or ignores one keeps its own choice.
void InstallRemovalOnSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : kEndingSignals) {
            struct sigaction current;
            if (sigaction(signal, nullptr, &current) != 0) continue;
            if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
            struct sigaction removal = {};
            removal.sa_handler = RemoveTemporariesAndEnd;
            sigemptyset(&removal.sa_mask);
            for (const int other : kEndingSignals) sigaddset(&removal.sa_mask, other);
            removal.sa_flags = SA_RESETHAND;
            sigaction(signal, &removal, nullptr);
        }
    });
}

// The slot now holding the name, or -1 when there is no room for it (the
// temporary is then only removed by a save that fails or is abandoned).
int RegisterTemporary(const std::string& name)
{
    InstallRemovalOnSignals();
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kTemporarySlots; ++i) {
        int free = 0;
        if (!temporarySlots[i].state.compare_exchange_strong(free, 1)) continue;
        std::memcpy(temporarySlots[i].path, name.c_str(), name.size() + 1);
        temporarySlots[i].state.store(2);
        return i;
    }
    return -1;
}

void UnregisterTemporary(int& slot)
{
    if (slot >= 0) temporarySlots[slot].state.store(0);
    slot = -1;
}

}  // namespace

void AllowAnonymousTemporaries(bool allowed) { anonymousAllowed = allowed; }

bool MayFollowLink(mode_t folderMode, uid_t folderOwner, uid_t linkOwner, uid_t user)
{
    const bool shared = (folderMode & S_ISVTX) && (folderMode & S_IWOTH);
    return !shared || linkOwner == folderOwner || linkOwner == user;
}

const std::string& LastFileError() { return LastError(); }

void SetLastFileError(const std::string& reason) { LastError() = reason; }

void SetLastFileErrorFromCode(int code) { LastError() = std::strerror(code ? code : EIO); }

AtomicFile::~AtomicFile() { Abandon(); }

int AtomicFile::Descriptor() const { return stream_ ? fileno(stream_) : -1; }

bool AtomicFile::Open(const std::string& target)
{
    Abandon();
    target_ = target;
    keepMode_ = false;
    return CheckTarget() && CreateTemporary();
}

bool AtomicFile::CheckTarget()
{
    if (target_.empty()) {
        SetLastFileErrorFromCode(ENOENT);
        return false;
    }
    if (!FollowLinks(target_)) return false;
    struct stat st;
    if (stat(target_.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;  // a new file
        SetLastFileErrorFromCode(errno);
        return false;
    }
    // Renaming over a folder, a device or a pipe would destroy it.
    if (S_ISDIR(st.st_mode)) {
        SetLastFileErrorFromCode(EISDIR);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        SetLastFileError("it is not a regular file");
        return false;
    }
    // A file the user may not write stays protected, as it would be if it
    // were opened for writing directly.
    if (access(target_.c_str(), W_OK) != 0) {
        SetLastFileErrorFromCode(errno);
        return false;
    }
    keepMode_ = true;
    mode_ = unsigned(st.st_mode & 07777);
    return true;
}

bool AtomicFile::CreateTemporary()
{
    if (CreateAnonymous()) return true;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(target_, attempt);
        // 0666 less the umask: a new file gets the same bits as one made
        // by opening the target directly.
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            SetLastFileErrorFromCode(errno);
            return false;
        }
        temporary_ = name;
        registration_ = RegisterTemporary(name);
        stream_ = fdopen(fd, "wb");
        if (!stream_) {
            const int code = errno;
            close(fd);
            Abandon();
            SetLastFileErrorFromCode(code);
            return false;
        }
        return true;
    }
    SetLastFileErrorFromCode(EEXIST);
    return false;
}

// A file without a name in the target's folder: if the process dies before
// the save is complete, the system reclaims it. False where the file system
// or the system cannot make one; a named temporary is made instead.
bool AtomicFile::CreateAnonymous()
{
#ifdef O_TMPFILE
    if (!anonymousAllowed) return false;
    const int fd = open(DirectoryOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // The finished file gets its name through /proc; without it, only a
    // privileged process could give it one, and the save would be lost.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (access(self.c_str(), F_OK) != 0) {
        close(fd);
        return false;
    }
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        close(fd);
        return false;
    }
    anonymous_ = true;
    return true;
#else
    return false;
#endif
}

// Links the finished anonymous file into the folder under a temporary name,
// from where it is renamed over the target like a named temporary.
bool AtomicFile::GiveName()
{
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(stream_));
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(target_, attempt);
        const int linked =
            linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == EEXIST) continue;
        if (linked != 0) return false;
        temporary_ = name;
        registration_ = RegisterTemporary(name);
        anonymous_ = false;
        return true;
    }
    errno = EEXIST;
    return false;
}

bool AtomicFile::Commit()
{
    if (!stream_) {
        SetLastFileErrorFromCode(EBADF);
        return false;
    }
    const auto fail = [this](int code) {
        Abandon();
        SetLastFileErrorFromCode(code);
        errno = code ? code : EIO;
        return false;
    };
    errno = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) return fail(errno);
    const int fd = fileno(stream_);
    if (keepMode_ && fchmod(fd, mode_) != 0) return fail(errno);
    if (fsync(fd) != 0) return fail(errno);
    if (anonymous_ && !GiveName()) return fail(errno);
    const int closed = std::fclose(stream_);
    stream_ = nullptr;
    if (closed != 0) return fail(errno);
    if (rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
    UnregisterTemporary(registration_);
    temporary_.clear();
    SyncDirectory(DirectoryOf(target_));
    return true;
}

void AtomicFile::Abandon()
{
    const int saved = errno;
    // An anonymous temporary goes with its descriptor.
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    anonymous_ = false;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    UnregisterTemporary(registration_);
    temporary_.clear();
    errno = saved;
}
