// How much memory the machine can still give: what every reader checks a
// file's claims against before it allocates for them.
#pragma once

#include <cstdint>

// Memory the system can give without swapping (MemAvailable of
// /proc/meminfo); half the physical memory where that is not known.
std::uint64_t AvailableMemoryBytes();
