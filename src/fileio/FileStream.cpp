/*
 * Carries a byte stream over a stdio file, in one of two ways. A file opened for reading is owned
 * and closed here; a created one belongs to the AtomicFile, and Close commits it. A null file_
 * marks a stream that failed to open or is already closed.
 */
#include "fileio/FileStream.h"

#include "fileio/AtomicFile.h"
#include "fileio/FileChecks.h"

FileStream::FileStream(const std::string& path, Mode mode)
{
    if (mode == Create) {
        created_ = std::make_unique<AtomicFile>();
        if (created_->Open(path)) file_ = created_->Stream();
        return;
    }
    // A pipe or device would block the open, or never end.
    if (IsRegularFile(path.c_str())) file_ = std::fopen(path.c_str(), "rb");
}

// Commits a created file too if nobody called Close, but the result is lost.
FileStream::~FileStream() { Close(); }

std::size_t FileStream::Write(const void* buffer, std::size_t count)
{
    return file_ ? std::fwrite(buffer, 1, count, file_) : 0;
}

std::size_t FileStream::Read(void* buffer, std::size_t count)
{
    return file_ ? std::fread(buffer, 1, count, file_) : 0;
}

std::int64_t FileStream::Remaining() const
{
    if (!file_) return 0;
    const long here = std::ftell(file_);
    if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file_);
    // Puts the position back, so the next Read continues where it was.
    std::fseek(file_, here, SEEK_SET);
    return end < here ? 0 : std::int64_t(end - here);
}

bool FileStream::Close()
{
    if (!file_) return true;
    std::FILE* file = file_;
    // Cleared first, so a second Close, such as the destructor's, does nothing.
    file_ = nullptr;
    if (created_) return created_->Commit();
    // The error flag has to be read before fclose ends the stream's life.
    const bool ok = !std::ferror(file);
    const bool closed = std::fclose(file) == 0;
    return ok && closed;
}
