// Saves replace a file only when the new one is complete: a failed save
// leaves the old file byte for byte and no temporary behind, a good one keeps
// the old file's permission bits, and every failure says why.
#include "fileio/AtomicFile.h"
#include "fileio/BmpWriter.h"
#include "fileio/HdrWriter.h"
#include "fileio/TiffIO.h"
#include "model/Image.h"
#include "fileio/FileStream.h"
#include "stats/PixelText.h"

#include "FileSizeLimit.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Keeps libtiff's and the HDR writer's complaints off the test output.
class QuietWriters {
public:
    QuietWriters() : error_(TIFFSetErrorHandler(nullptr)) { std::fflush(stderr); }
    ~QuietWriters() { TIFFSetErrorHandler(error_); }

private:
    TIFFErrorHandler error_;
};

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
             return stream.Close() ? 0 : -1;
         }},
    };
    return writers;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

const std::vector<unsigned char> kOldContent(3000, 'o');

TEST(AtomicSave, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    QuietWriters quiet;
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        TempFolder folder;
        const std::string path = folder.Path("old.file");
        WriteFileBytes(path, kOldContent);
        SetLastFileError("");
        {
            // Every writer here writes more than this.
            FileSizeLimit limit(2048);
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
    const struct {
        const char* name;
        std::string path;
        std::string reason;
    } cases[] = {
        {"missing folder", folder.Path("missing/x.tif"), std::strerror(ENOENT)},
        {"a folder", folder.Path("folder"), std::strerror(EISDIR)},
        {"empty name", "", std::strerror(ENOENT)},
    };
    for (const auto& c : cases)
        for (const Writer& w : Writers()) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            SetLastFileError("");
            EXPECT_EQ(w.save(c.path), -1);
            EXPECT_EQ(LastFileError(), c.reason);
        }
    EXPECT_TRUE(fs::is_directory(folder.Path("folder")));
    EXPECT_TRUE(fs::is_empty(folder.Path("folder")));
}

TEST(AtomicSave, SymbolicLinkIsReplacedAtItsDestination)
{
    TempFolder folder;
    fs::create_directory(folder.Path("real"));
    const std::string destination = folder.Path("real/data.bin");
    WriteFileBytes(destination, kOldContent);
    // A relative link, resolved from the link's own folder.
    fs::create_symlink("real/data.bin", folder.Path("link.bin"));

    AtomicFile file;
    ASSERT_TRUE(file.Open(folder.Path("link.bin")));
    std::fputs("new", file.Stream());
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(fs::is_symlink(folder.Path("link.bin")));
    EXPECT_EQ(ReadFileBytes(destination), (std::vector<unsigned char>{'n', 'e', 'w'}));

    // Abandoned: the destination stays and the temporary goes.
    ASSERT_TRUE(file.Open(folder.Path("link.bin")));
    std::fputs("lost", file.Stream());
    file.Abandon();
    EXPECT_EQ(ReadFileBytes(destination), (std::vector<unsigned char>{'n', 'e', 'w'}));
    EXPECT_EQ(FolderEntries(folder.Path("real")), std::vector<std::string>{"data.bin"});
}

}  // namespace
