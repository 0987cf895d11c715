#include "fileio/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace {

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
// it points to, not turn the link into a plain file. False on a loop.
bool FollowLinks(std::string& path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char buffer[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
        if (n < 0) return false;
        const std::string link(buffer, std::size_t(n));
        path = link[0] == '/' ? link : DirectoryOf(path) + "/" + link;
    }
    errno = ELOOP;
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

}  // namespace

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
    if (!FollowLinks(target_)) {
        SetLastFileErrorFromCode(errno);
        return false;
    }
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
        stream_ = fdopen(fd, "wb");
        if (!stream_) {
            const int code = errno;
            close(fd);
            unlink(name.c_str());
            SetLastFileErrorFromCode(code);
            return false;
        }
        temporary_ = name;
        return true;
    }
    SetLastFileErrorFromCode(EEXIST);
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
    const int closed = std::fclose(stream_);
    stream_ = nullptr;
    if (closed != 0) return fail(errno);
    if (rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
    temporary_.clear();
    SyncDirectory(DirectoryOf(target_));
    return true;
}

void AtomicFile::Abandon()
{
    const int saved = errno;
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    errno = saved;
}
