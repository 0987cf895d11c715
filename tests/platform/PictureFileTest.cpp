// Loading picture files: the five formats, transparency, the sample picture,
// and the errors a user sees for files that cannot be loaded.
#include "fileio/picturetools.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Reason = PictureLoadError::Reason;

class PictureFile : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const
    {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

    std::string WriteBytes(const std::string& name, const QByteArray& bytes) const
    {
        const std::string path = PathOf(name);
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    std::string WriteImage(const std::string& name, const QImage& image, const char* format) const
    {
        const std::string path = PathOf(name);
        QImageWriter writer(QString::fromStdString(path), format);
        writer.setQuality(100);
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return path;
    }

    // Loads the file and expects it to fail for the given reason, naming it,
    // and to leave the picture it was loaded into as it was.
    void ExpectLoadError(const std::string& path, Reason reason) const
    {
        Picture picture;
        picture.Assign(Bitmap(2, 3));
        try {
            picture.LoadFromFile(path);
            ADD_FAILURE() << path << " loaded";
        } catch (const PictureLoadError& e) {
            EXPECT_EQ(e.GetReason(), reason) << e.what();
            EXPECT_EQ(e.FileName(), path);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_EQ(picture.Width(), 2);
        EXPECT_EQ(picture.Height(), 3);
    }

    QTemporaryDir dir_;
};

// A 1 x 1 GIF whose only pixel is palette entry 0, pure red (Qt cannot write GIF).
const unsigned char kRedGif[] = {
    'G',  'I', 'F',  '8',  '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen 1 x 1, two-entry palette
    0xff, 0,   0,    0,    0,   0,                            // red, black
    0x2c, 0,   0,    0,    0,   1,   0, 1, 0, 0,              // image 1 x 1 at (0, 0)
    2,    2,   0x44, 0x01, 0,                                 // LZW: clear, 0, end
    0x3b};

// A small JPEG whose frame header is changed to claim 60000 x 60000 pixels.
QByteArray HugeJpeg()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "jpeg"));
    const int frame = bytes.indexOf("\xff\xc0");  // marker, length, precision, height, width
    EXPECT_GE(frame, 0);
    bytes.replace(frame + 5, 4, QByteArray("\xea\x60\xea\x60", 4));
    return bytes;
}

}  // namespace

TEST_F(PictureFile, EachFormatGivesThePurePixel)
{
    QImage red(1, 1, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    struct Case {
        std::string name;
        const char* format;  // null: the GIF bytes above
    };
    for (const Case& c : {Case{"red.gif", nullptr}, Case{"red.png", "png"}, Case{"red.jpg", "jpeg"},
                          Case{"red.JPEG", "jpeg"}, Case{"red.bmp", "bmp"}, Case{"red.tif", "tiff"},
                          Case{"red.tiff", "tiff"}}) {
        SCOPED_TRACE(c.name);
        const std::string path =
            c.format ? WriteImage(c.name, red, c.format)
                     : WriteBytes(c.name, QByteArray(reinterpret_cast<const char*>(kRedGif),
                                                     sizeof kRedGif));
        Picture picture;
        picture.LoadFromFile(path);
        Array2D<int> r, g, b;
        PictureToInts(picture, r, g, b);
        ASSERT_EQ(r.width, 1);
        ASSERT_EQ(r.height, 1);
        // JPEG's colour conversion lands one level off pure red (254).
        const int tolerance = std::string(c.format ? c.format : "") == "jpeg" ? 1 : 0;
        EXPECT_NEAR(r[0][0], 255, tolerance);
        EXPECT_NEAR(g[0][0], 0, tolerance);
        EXPECT_NEAR(b[0][0], 0, tolerance);
    }
}

TEST_F(PictureFile, TransparentAreasReadAsWhite)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 255, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    Picture picture;
    picture.LoadFromFile(WriteImage("alpha.png", image, "png"));
    Array2D<int> r, g, b;
    PictureToInts(picture, r, g, b);
    ASSERT_EQ(r.width, 2);
    EXPECT_EQ(std::tie(r[0][0], g[0][0], b[0][0]), std::make_tuple(0, 0, 255));
    EXPECT_EQ(std::tie(r[0][1], g[0][1], b[0][1]), std::make_tuple(255, 255, 255));
}

TEST_F(PictureFile, ContentsOfAnotherSupportedTypeAreStillRead)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(0, 255, 0));
    const std::string png = WriteImage("green.png", image, "png");
    const std::string misnamed = PathOf("green.jpg");
    ASSERT_TRUE(QFile::rename(QString::fromStdString(png), QString::fromStdString(misnamed)));
    Picture picture;
    picture.LoadFromFile(misnamed);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
}

TEST_F(PictureFile, SamplePictureGivesThreeChannelsOf640By480)
{
    Picture picture;
    picture.LoadFromFile(":/sample.jpg");
    Array2D<int> r, g, b;
    PictureToInts(picture, r, g, b);
    for (const Array2D<int>* channel : {&r, &g, &b}) {
        EXPECT_EQ(channel->width, 640);
        EXPECT_EQ(channel->height, 480);
    }
    EXPECT_NE(r[240][320] + g[100][100] + b[400][600],
              3 * r[0][0]);  // a photograph, not a flat area
}

TEST_F(PictureFile, FilesThatCannotBeLoadedRaiseAnErrorNamingThem)
{
    ExpectLoadError(PathOf("missing.png"), Reason::Missing);
    ExpectLoadError(WriteBytes("damaged.png", "\x89PNG\r\n\x1a\n but then nothing sensible"),
                    Reason::Damaged);
    ExpectLoadError(WriteBytes("empty.bmp", QByteArray()), Reason::Damaged);
    ExpectLoadError(WriteBytes("notes.txt", "hello"), Reason::Unsupported);
    ExpectLoadError(WriteBytes("noextension", "hello"), Reason::Unsupported);
    ExpectLoadError(dir_.path().toStdString(), Reason::Unreadable);
    // Opening a pipe would wait for a writer forever.
    const std::string pipe = PathOf("pipe.png");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ExpectLoadError(pipe, Reason::Unreadable);

    // A real picture cut off before its frame header.
    QFile sample(":/sample.jpg");
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    ExpectLoadError(WriteBytes("cut.jpg", sample.read(100)), Reason::Damaged);
}

TEST_F(PictureFile, NamesTheSystemRefusesAreNotCalledMissing)
{
    const std::string loop = PathOf("loop.png");
    ASSERT_EQ(::symlink("loop.png", loop.c_str()), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {PathOf(std::string(300, 'n') + ".png"), "File name too long"},
        {loop, "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        ExpectLoadError(c.path, Reason::Unreadable);
        try {
            Picture().LoadFromFile(c.path);
        } catch (const PictureLoadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST_F(PictureFile, HostileSizeIsRefused)
{
    ExpectLoadError(WriteBytes("huge.jpg", HugeJpeg()), Reason::TooLarge);

    // A 1-bit picture of 16000 x 16000 pixels is a 31 KB file, but opening it
    // (picture, integer channels and display) would take over 10 GB.
    QImage mono(16000, 16000, QImage::Format_Mono);
    ASSERT_FALSE(mono.isNull());
    mono.fill(0);
    const std::string path = WriteImage("mono.png", mono, "png");
    mono = QImage();
    ExpectLoadError(path, Reason::TooLarge);
    try {
        Picture().LoadFromFile(path);
    } catch (const PictureLoadError& e) {
        EXPECT_NE(std::string(e.what()).find("16000 x 16000 pixels"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(" GB of memory, and a picture may take at most "),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(PictureFile, PictureLargerThanQtsDefaultLimitLoads)
{
    // 6000 x 6000 pixels decode to 144 MB, above the 128 MB Qt allows by default.
    QImage image(6000, 6000, QImage::Format_RGB888);
    ASSERT_FALSE(image.isNull());
    image.fill(qRgb(10, 20, 30));
    const std::string path = WriteImage("large.png", image, "png");
    image = QImage();
    Picture picture;
    picture.LoadFromFile(path);
    EXPECT_EQ(picture.Width(), 6000);
    EXPECT_EQ(picture.Height(), 6000);
}

TEST_F(PictureFile, UnreadableFileIsReported)
{
    const std::string path = WriteBytes("locked.png", "x");
    QFile::setPermissions(QString::fromStdString(path), QFileDevice::Permissions());
    QFile probe(QString::fromStdString(path));
    if (probe.open(QIODevice::ReadOnly)) GTEST_SKIP() << "permissions do not apply to this user";
    ExpectLoadError(path, Reason::Unreadable);
}
