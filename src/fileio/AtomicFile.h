// Saving without ever damaging the file being replaced: the new content goes
// to a temporary file beside the target, is flushed to the disk and only then
// renamed over the target. A save that fails at any point removes the
// temporary and leaves an existing target exactly as it was.
//
// Where the file system allows it the temporary has no name until it is
// complete, so a process killed in the middle of a save leaves nothing
// behind. A named temporary (other file systems, and the moment between
// giving the finished file a name and renaming it) is removed when the
// process is ended by SIGINT, SIGTERM or SIGHUP.
#pragma once

#include <sys/types.h>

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
    // that is a symbolic link is replaced where the link points, unless the
    // link lies in a folder everyone may write to and the system would not
    // follow it either (see MayFollowLink). False, with the reason in
    // LastFileError(), when the temporary cannot be made or the target is
    // not a regular file.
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
    bool CreateAnonymous();
    bool GiveName();

    std::FILE* stream_ = nullptr;
    std::string target_;
    std::string temporary_;   // the temporary's name, once it has one
    int registration_ = -1;   // its slot among the names removed on a signal
    bool anonymous_ = false;  // the temporary has no name yet
    bool keepMode_ = false;   // the target exists: its permission bits carry over
    unsigned mode_ = 0;
};

// Whether saves may use temporaries without a name (on by default). Off,
// every save uses a named temporary, as on file systems that have no
// anonymous files.
void AllowAnonymousTemporaries(bool allowed);

// Whether a symbolic link owned by linkOwner, lying in a folder with the
// given mode and owner, may be followed by user: in a sticky folder that
// everyone may write to (such as /tmp) only a link of the folder's owner or
// of the user, as the system itself does for ordinary opens; anywhere else
// always. Someone else's link there may point a save at the user's files.
bool MayFollowLink(mode_t folderMode, uid_t folderOwner, uid_t linkOwner, uid_t user);

// Why the last failed save of this thread failed, in words for the user
// (the system's text for its error code, or one of the writers' own reasons).
const std::string& LastFileError();
void SetLastFileError(const std::string& reason);
// Sets the reason from a system error code (errno).
void SetLastFileErrorFromCode(int code);
