// Saving without ever damaging the file being replaced: the new content goes
// to a temporary file beside the target, is flushed to the disk and only then
// renamed over the target. A save that fails at any point removes the
// temporary and leaves an existing target exactly as it was.
#pragma once

#include <cstdio>
#include <string>

class AtomicFile {
public:
    AtomicFile() = default;
    // Abandons an uncommitted temporary.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary for target (a UTF-8 / 8-bit file name). A target
    // that is a symbolic link is replaced where the link points. False, with
    // the reason in LastFileError(), when the temporary cannot be made or the
    // target is not a regular file.
    bool Open(const std::string& target);

    // The temporary as a buffered stream and as a descriptor (null / -1 when
    // not open). The descriptor stays owned by this object.
    std::FILE* Stream() const { return stream_; }
    int Descriptor() const;

    // Flushes, syncs, gives the temporary the target's permission bits and
    // renames it over the target. False, with the temporary removed and the
    // reason in LastFileError(), when any of that fails or the stream saw a
    // write error.
    bool Commit();

    // Removes the temporary; the target is untouched.
    void Abandon();

private:
    bool CheckTarget();
    bool CreateTemporary();

    std::FILE* stream_ = nullptr;
    std::string target_;
    std::string temporary_;
    bool keepMode_ = false;  // the target exists: its permission bits carry over
    unsigned mode_ = 0;
};

// Why the last failed save of this thread failed, in words for the user
// (the system's text for its error code, or one of the writers' own reasons).
const std::string& LastFileError();
void SetLastFileError(const std::string& reason);
// Sets the reason from a system error code (errno).
void SetLastFileErrorFromCode(int code);
