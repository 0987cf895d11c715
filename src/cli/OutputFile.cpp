#include "cli/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// The process's file creation mask, read once before any thread runs (it can
// only be read by setting it).
mode_t ReadUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
const mode_t kUmask = ReadUmask();

std::string SystemReason(int error) { return std::strerror(error); }

// A fresh, empty file beside `fileName`, hidden so a listing of the folder
// does not show half-written results.
std::string MakeTemporaryFile(const std::string& fileName)
{
    const fs::path target(fileName);
    fs::path folder = target.parent_path();
    std::string pattern = (folder / ("." + target.filename().string() + ".part-XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("cannot create the file (" + SystemReason(errno) + ")");
    // mkstemp makes the file private; the output gets the mode any new file
    // of this user would get.
    ::fchmod(fd, 0666 & ~kUmask);
    ::close(fd);
    return pattern;
}

void FlushToDisk(const std::string& fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot reopen the written file");
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throw std::runtime_error("cannot write the file to disk (" + SystemReason(error) + ")");
}
}  // namespace

void WriteOutputFile(const std::string& fileName,
                     const std::function<void(const std::string& temporaryName)>& write)
{
    const std::string temporary = MakeTemporaryFile(fileName);
    try {
        write(temporary);
        FlushToDisk(temporary);
        if (std::rename(temporary.c_str(), fileName.c_str()) != 0)
            throw std::runtime_error("cannot put the file in place (" + SystemReason(errno) + ")");
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
}
