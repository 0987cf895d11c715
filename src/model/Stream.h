// A small byte-stream interface: counted writes and reads, as images use to
// save and load their raw record. A memory stream and a file stream serve it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class AtomicFile;

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Both return the number of bytes moved, which may be fewer than asked.
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Bytes left to read from the current position, or -1 when unknown.
    virtual std::int64_t Remaining() const = 0;
};

class MemoryStream : public ByteStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    std::size_t Write(const void* buffer, std::size_t count) override;
    std::size_t Read(void* buffer, std::size_t count) override;
    std::int64_t Remaining() const override;

    const std::vector<unsigned char>& Bytes() const { return bytes_; }
    std::size_t Position() const { return position_; }
    void Seek(std::size_t position) { position_ = position; }

private:
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
};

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
