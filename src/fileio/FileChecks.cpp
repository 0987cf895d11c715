/*
 * Answers questions about a file, without opening it, and about free memory. Both file checks ask
 * stat, which follows links; one explains a refusal in words, the other gives a size. The memory
 * figure comes from /proc/meminfo, with half the physical memory as the fallback.
 */
#include "fileio/FileChecks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

std::uint64_t HalfOfPhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 for a value it cannot tell; the largest number then stands for no known
    // limit.
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    return std::uint64_t(pages) * std::uint64_t(pageSize) / 2;
}

}  // namespace

bool IsRegularFile(const char* fileName, std::string* reason)
{
    struct stat st;
    // A null name becomes an empty one, for which stat fails with ENOENT, so it is reported as a
    // missing file.
    if (stat(fileName ? fileName : "", &st) != 0) {
        if (reason)
            *reason = errno == ENOENT ? std::string("the file does not exist")
                                      : std::string(std::strerror(errno));
        return false;
    }
    if (S_ISREG(st.st_mode)) return true;
    if (reason) *reason = KindOfSpecialFile(st.st_mode);
    return false;
}

std::int64_t RegularFileBytes(const char* fileName)
{
    struct stat st;
    if (stat(fileName ? fileName : "", &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return std::int64_t(st.st_size);
}

std::uint64_t AvailableMemoryBytes()
{
    std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
    if (!meminfo) return HalfOfPhysicalMemory();
    char line[256];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, meminfo))
        found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    std::fclose(meminfo);
    // The line counts in units of 1024 bytes: 8000000 becomes 8192000000.
    return found ? std::uint64_t(kib) * 1024 : HalfOfPhysicalMemory();
}
