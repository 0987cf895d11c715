/*
 * Keeps a stream in a growing byte vector, with one position shared by reads and writes.
 */
#include "model/Stream.h"

#include <algorithm>
#include <cstring>

std::size_t MemoryStream::Write(const void* buffer, std::size_t count)
{
    if (count == 0) return 0;
    // After a Seek past the end, resize fills the gap with zeros.
    if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
    std::memcpy(bytes_.data() + position_, buffer, count);
    position_ += count;
    return count;
}

std::size_t MemoryStream::Read(void* buffer, std::size_t count)
{
    // The position is tested first, since past the end the unsigned difference would wrap.
    const std::size_t n =
        position_ >= bytes_.size() ? 0 : std::min(count, bytes_.size() - position_);
    if (n != 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

std::int64_t MemoryStream::Remaining() const
{
    return position_ >= bytes_.size() ? 0 : std::int64_t(bytes_.size() - position_);
}
