// The byte stream of model/Stream.h over a file: what an image's raw record
// is saved to and loaded from.
#pragma once

#include "model/Stream.h"

#include <cstdio>
#include <memory>
#include <string>

class AtomicFile;

class FileStream : public ByteStream {
public:
    enum Mode { Create, OpenRead };
    // Opens the file (UTF-8 name); IsOpen() tells whether that worked. A
    // created file is written beside the target and only replaces it when
    // closed after every write succeeded, so a failed save never damages the
    // file it was replacing (LastFileError() of fileio/AtomicFile.h says why
    // it failed). Only regular files are opened for reading.
    FileStream(const std::string& path, Mode mode);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::size_t Read(void* buffer, std::size_t count) override;
    std::int64_t Remaining() const override;
    // Flushes and closes; false when a write could not be completed (a
    // created file then leaves the target as it was).
    bool Close();

private:
    std::FILE* file_ = nullptr;
    std::unique_ptr<AtomicFile> created_;
};
