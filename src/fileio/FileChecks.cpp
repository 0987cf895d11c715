/*
 * Answers questions about a path from its stat record alone, without opening it. Each function
 * makes its own stat call and treats a null name as an empty one.
 */
#include "fileio/FileChecks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const char* KindOfSpecialFile(mode_t mode)
{
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    return "it is not a regular file";
}

}  // namespace

bool IsRegularFile(const char* fileName, std::string* reason)
{
    struct stat st;
    if (stat(fileName ? fileName : "", &st) != 0) {
        // errno is read before any other call can change it.
        if (reason)
            *reason = errno == ENOENT ? std::string("the file does not exist")
                                      : std::string(std::strerror(errno));
        return false;
    }
    if (S_ISREG(st.st_mode)) return true;
    if (reason) *reason = KindOfSpecialFile(st.st_mode);
    return false;
}

bool IsMissingFile(const char* fileName)
{
    struct stat st;
    // errno means something only once stat has failed, hence the order. A symbolic link whose
    // target is gone also counts as missing, since stat follows it.
    return stat(fileName ? fileName : "", &st) != 0 && errno == ENOENT;
}

std::int64_t RegularFileBytes(const char* fileName)
{
    struct stat st;
    if (stat(fileName ? fileName : "", &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return std::int64_t(st.st_size);
}
