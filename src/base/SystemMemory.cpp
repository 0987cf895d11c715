#include "base/SystemMemory.h"

#include <unistd.h>

#include <cstdio>

namespace {
std::uint64_t HalfOfPhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
    return std::uint64_t(pages) * std::uint64_t(pageSize) / 2;
}
}  // namespace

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
    return found ? std::uint64_t(kib) * 1024 : HalfOfPhysicalMemory();
}
