// Saves replace a file only when the new one is complete: a failed save
// leaves the old file byte for byte and no temporary behind, a good one keeps
// the old file's permission bits, and every failure says why.
#include "fileio/AtomicFile.h"
#include "fileio/BmpWriter.h"
#include "fileio/FileStream.h"
#include "fileio/HdrWriter.h"
#include "fileio/TiffIO.h"
#include "model/Image.h"
#include "stats/PixelText.h"

#include "FileSizeLimit.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Keeps libtiff's and the HDR writer's complaints off the test output.
class QuietWriters {
public:
    // TIFFSetErrorHandler returns the handler it replaces, and the destructor puts that one back.
    // The handler is shared by the whole process, so it would otherwise stay off for later tests.
    QuietWriters() : error_(TIFFSetErrorHandler(nullptr)) { std::fflush(stderr); }
    ~QuietWriters() { TIFFSetErrorHandler(error_); }

private:
    TIFFErrorHandler error_;
};

// Filled on first use, with a width of 0 meaning not yet built, and then shared by the writers. A
// saver that changed the picture would change what the later ones write.
Int3chImage& Picture64()
{
    static Int3chImage image;
    if (image.Width() == 0) {
        image.Resize(64, 64);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) image.layer[c][y][x] = (x * 7 + y * 13 + c * 50) % 256;
    }
    return image;
}

// save takes the target path and returns 0 on success or -1 on failure. The lambdas below bring
// the different save functions to this one form, so each test can loop over them.
struct Writer {
    const char* name;
    std::function<int(const std::string&)> save;
};

const std::vector<Writer>& Writers()
{
    static const std::vector<Writer> writers = {
        {"TIFF", [](const std::string& path) { return SaveTiff(&Picture64(), path); }},
        {"HDR", [](const std::string& path) { return SaveHdr(&Picture64(), path); }},
        {"BMP",
         [](const std::string& path) {
             // Four bytes a pixel, 64 pixels a row: a stride of 256 bytes and 16384 bytes in all.
             static const std::vector<unsigned char> pixels(64 * 64 * 4, 0x5a);
             return WriteBmp32(path, 64, 64, pixels.data(), 64 * 4);
         }},
        {"CSV",
         [](const std::string& path) {
             Int3chImage& image = Picture64();
             return SavePixelValueText(path, &image, Rect{0, 0, 64, 64}, PixelTextOptions());
         }},
        {"image record",
         [](const std::string& path) {
             FileStream stream(path, FileStream::Create);
             if (!stream.IsOpen()) return -1;
             Picture64().SaveToStream(&stream);
             // The result comes from Close, because buffered bytes may only reach the disk there,
             // so a write error may not show sooner.
             return stream.Close() ? 0 : -1;
         }},
    };
    return writers;
}

// Names starting with a dot are listed too, so a hidden temporary would be noticed. The order is
// unspecified, which does not matter to callers that expect a single name.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Longer than the 2048-byte limit used below, so a new file cut off at the limit could not be
// mistaken for the old one even by its size.
const std::vector<unsigned char> kOldContent(3000, 'o');

TEST(AtomicSave, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    QuietWriters quiet;
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        TempFolder folder;
        const std::string path = folder.Path("old.file");
        WriteFileBytes(path, kOldContent);
        // Cleared for each writer so that a message left by the one before cannot satisfy the
        // check at the end.
        SetLastFileError("");
        {
            // Every writer here writes more than this.
            FileSizeLimit limit(2048);
            // The limit covers only this block: the old file, itself larger than the limit, has to
            // be written before it. A write past such a limit fails with EFBIG, the reason
            // expected below.
            EXPECT_EQ(w.save(path), -1);
        }
        EXPECT_EQ(ReadFileBytes(path), kOldContent);
        EXPECT_EQ(FolderEntries(folder.Path("")), std::vector<std::string>{"old.file"});
        EXPECT_EQ(LastFileError(), std::strerror(EFBIG));
    }
}

TEST(AtomicSave, GoodSaveReplacesTheFileAndKeepsItsMode)
{
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        TempFolder folder;
        const std::string path = folder.Path("old.file");
        WriteFileBytes(path, kOldContent);
        // 0640 differs from the 0644 that a umask of 022 gives a new file, so finding it
        // afterwards shows that the bits came from the old file.
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        ASSERT_EQ(w.save(path), 0);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_NE(ReadFileBytes(path), kOldContent);
        EXPECT_GT(st.st_size, 0);
        EXPECT_EQ(FolderEntries(folder.Path("")), std::vector<std::string>{"old.file"});

        // A new file gets the bits the umask allows, as if opened directly.
        const mode_t mask = umask(022);
        ASSERT_EQ(w.save(folder.Path("new.file")), 0);
        umask(mask);
        ASSERT_EQ(stat(folder.Path("new.file").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
}

TEST(AtomicSave, ImpossibleTargetsFailWithTheSystemsReason)
{
    TempFolder folder;
    fs::create_directory(folder.Path("folder"));
    // The link names itself, so following it never ends and the system reports ELOOP.
    fs::create_symlink("loop.tif", folder.Path("loop.tif"));
    const struct {
        const char* name;
        std::string path;
        std::string reason;
    } cases[] = {
        {"missing folder", folder.Path("missing/x.tif"), std::strerror(ENOENT)},
        {"a folder", folder.Path("folder"), std::strerror(EISDIR)},
        {"empty name", "", std::strerror(ENOENT)},
        {"name too long", folder.Path(std::string(300, 'n') + ".tif"), std::strerror(ENAMETOOLONG)},
        {"link loop", folder.Path("loop.tif"), std::strerror(ELOOP)},
    };
    for (const auto& c : cases)
        for (const Writer& w : Writers()) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            SetLastFileError("");
            EXPECT_EQ(w.save(c.path), -1);
            EXPECT_EQ(LastFileError(), c.reason);
        }
    // The failed saves must also leave the targets as they were: the folder still an empty folder,
    // and the link still a link.
    EXPECT_TRUE(fs::is_directory(folder.Path("folder")));
    EXPECT_TRUE(fs::is_empty(folder.Path("folder")));
    EXPECT_TRUE(fs::is_symlink(folder.Path("loop.tif")));
}

TEST(AtomicSave, SymbolicLinkIsReplacedAtItsDestination)
{
    TempFolder folder;
    fs::create_directory(folder.Path("real"));
    const std::string destination = folder.Path("real/data.bin");
    WriteFileBytes(destination, kOldContent);
    // A relative link, resolved from the link's own folder.
    fs::create_symlink("real/data.bin", folder.Path("link.bin"));

    // The order of calls is Open, writing to Stream, then Commit to replace the target or Abandon
    // to drop the new content. The same object may be opened again after a Commit, as happens
    // below.
    AtomicFile file;
    ASSERT_TRUE(file.Open(folder.Path("link.bin")));
    std::fputs("new", file.Stream());
    ASSERT_TRUE(file.Commit());
    // Renaming the new file onto the link's own path would have replaced the link with a plain
    // file and left the destination old.
    EXPECT_TRUE(fs::is_symlink(folder.Path("link.bin")));
    EXPECT_EQ(ReadFileBytes(destination), (std::vector<unsigned char>{'n', 'e', 'w'}));

    // Abandoned: the destination stays and the temporary goes.
    ASSERT_TRUE(file.Open(folder.Path("link.bin")));
    std::fputs("lost", file.Stream());
    file.Abandon();
    EXPECT_EQ(ReadFileBytes(destination), (std::vector<unsigned char>{'n', 'e', 'w'}));
    EXPECT_EQ(FolderEntries(folder.Path("real")), std::vector<std::string>{"data.bin"});
}

// A child process starts replacing old.file, tells the parent it is half
// way, and is ended by a signal there: the folder must hold the old file,
// byte for byte, and nothing else.
TEST(AtomicSave, SaveEndedBySignalLeavesNoTemporary)
{
    // SIGKILL appears only with the anonymous temporary. It cannot be caught, so a process gets no
    // chance to remove a named file, whereas a file without a name is freed by the kernel once its
    // last descriptor closes.
    const struct {
        const char* name;
        bool anonymous;
        int signal;
    } cases[] = {
        {"anonymous, SIGKILL", true, SIGKILL}, {"anonymous, SIGINT", true, SIGINT},
        {"named, SIGINT", false, SIGINT},      {"named, SIGTERM", false, SIGTERM},
        {"named, SIGHUP", false, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.Path("old.file");
        WriteFileBytes(path, kOldContent);
        int halfWay[2];
        ASSERT_EQ(pipe(halfWay), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set after the fork, so the choice stays in the child and does not reach the parent
            // or later cases.
            AllowAnonymousTemporaries(c.anonymous);
            AtomicFile file;
            // _exit leaves without running exit handlers or flushing the stdio buffers inherited
            // from the parent, which could print test output twice.
            if (!file.Open(path)) _exit(1);
            const std::vector<char> block(1 << 20, 'n');
            for (int i = 0; i < 8; ++i) std::fwrite(block.data(), 1, block.size(), file.Stream());
            // Pushes the 8 MiB out of the stdio buffer first, so the temporary really holds data
            // when the parent is told.
            std::fflush(file.Stream());
            if (write(halfWay[1], "h", 1) != 1) _exit(1);
            for (;;) pause();
        }
        // The parent must close its own writing end. If the child then dies early, read returns 0
        // and the assertion fails, instead of waiting for ever.
        close(halfWay[1]);
        char said = 0;
        ASSERT_EQ(read(halfWay[0], &said, 1), 1);
        close(halfWay[0]);
        // The temporary is there, with or without a name, until the signal.
        kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must be seen to die of the signal itself. A handler that tidied up and then
        // called exit would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_EQ(FolderEntries(folder.Path("")), std::vector<std::string>{"old.file"});
        EXPECT_EQ(ReadFileBytes(path), kOldContent);
    }
}

TEST(AtomicSave, LinksInFoldersEveryoneWritesAreFollowedOnlyWhenTheSystemWould)
{
    // The user ids are only compared with one another, so they need not exist. A link is refused
    // only when the folder is both sticky and writable by all, and the link belongs to neither the
    // user nor the folder's owner.
    const uid_t me = 1000, folderOwner = 0, stranger = 4242;
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"shared folder, someone else's link", 01777, stranger, false},
        {"shared folder, my link", 01777, me, true},
        {"shared folder, the folder owner's link", 01777, folderOwner, true},
        {"sticky but not writable by all", 01775, stranger, true},
        {"writable by all but not sticky", 0777, stranger, true},
        {"a private folder", 0755, stranger, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MayFollowLink(S_IFDIR | c.folderMode, folderOwner, c.linkOwner, me), c.followed);
    }
}

// Only a privileged user can make a link that belongs to someone else.
TEST(AtomicSave, AnotherUsersLinkInASharedFolderIsRefused)
{
    if (geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
    TempFolder folder;
    const std::string shared = folder.Path("shared");
    fs::create_directory(shared);
    // Set by a separate chmod because the mode of a newly created folder is cut down by the umask.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string victim = folder.Path("victim.file");
    WriteFileBytes(victim, kOldContent);
    const std::string link = shared + "/out.tif";
    fs::create_symlink(victim, link);
    // lchown changes the link itself, where chown would follow it and change the owner of the
    // victim file.
    ASSERT_EQ(lchown(link.c_str(), 4242, 4242), 0);

    AtomicFile file;
    EXPECT_FALSE(file.Open(link));
    EXPECT_NE(LastFileError().find("belongs to another user"), std::string::npos)
        << LastFileError();
    EXPECT_EQ(ReadFileBytes(victim), kOldContent);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(FolderEntries(shared), std::vector<std::string>{"out.tif"});

    // The same link of the user's own is followed.
    ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
    ASSERT_TRUE(file.Open(link));
    std::fputs("new", file.Stream());
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadFileBytes(victim), (std::vector<unsigned char>{'n', 'e', 'w'}));
}

}  // namespace
