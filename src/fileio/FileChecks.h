// Checks every reader makes before it trusts a file: that it is a plain file
// (opening a pipe or a device can block forever or never end), and how much
// memory the machine can still give to what the file claims to hold.
#pragma once

#include "base/SystemMemory.h"

#include <cstdint>
#include <string>

// True for a regular file (after following symbolic links). Otherwise false,
// with the reason in words for the user ("it is a folder", "the file does not
// exist", ...) in *reason when given. The file is never opened.
bool IsRegularFile(const char* fileName, std::string* reason = nullptr);

// True when no file has this name. False for a name the system refuses for
// another reason (too long, a loop of symbolic links), which IsRegularFile
// puts in words.
bool IsMissingFile(const char* fileName);

// Size in bytes of a regular file, or -1.
std::int64_t RegularFileBytes(const char* fileName);
