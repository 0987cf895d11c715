// A small byte-stream interface: counted writes and reads, as images use to
// save and load their raw record. A memory stream serves it here; the file
// stream is in fileio/FileStream.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
