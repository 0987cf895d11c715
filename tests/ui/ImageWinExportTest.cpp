// Copying and saving from an image window.
#include "ImageWinFixture.h"

#include "fileio/TiffIO.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Answers every save dialog with the given path and records what was asked.
struct DialogAnswer {
    // An empty path plays the user cancelling the dialog.
    std::string path;
    FileDialogRequest asked;
};

// The hook keeps the pointer, not a copy, so a test can change the path between two saves and read
// what the latest dialog asked for. The answer must outlive every save the test triggers; the
// fixture's TearDown then removes the hook.
void AnswerDialogs(DialogAnswer* answer)
{
    SetSaveDialogHook([answer](const FileDialogRequest& r) {
        answer->asked = r;
        return answer->path;
    });
}

std::string In(const QTemporaryDir& dir, const char* name)
{
    return dir.filePath(name).toStdString();
}

}  // namespace

TEST_F(ImageWinTest, CopyTakesTheSelectionOnePixelPerImagePixel)
{
    Int3chImage* img = Make<Int3chImage>(200, 100);
    TFormImageWin* w = Shown(img);
    // At 200 % the picture on screen is twice as large as the image, so a copy taken at screen
    // scale would measure 200 x 100 here, not 100 x 50.
    Type(w->ComboBox2, "200");
    // Right and bottom are exclusive: 110 - 10 = 100 columns and 70 - 20 = 50 rows.
    img->selection = Rect{10, 20, 110, 70};
    w->UpdateDisplay(false);
    w->Timer1Timer();  // the frame is showing; it must not be copied
    w->PopMenuCopyBitmap->trigger();
    const QImage copy = ClipboardImage();
    ASSERT_EQ(copy.size(), QSize(100, 50));
    // Three corners and one inner pixel. Copy pixel (x, y) is image pixel (10 + x, 20 + y), so
    // (99, 0) must hold column 109 of row 20.
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 49}, {57, 31}}) {
        const QRgb p = copy.pixel(x, y);
        EXPECT_EQ(qRed(p), img->layer[0][20 + y][10 + x]);
        EXPECT_EQ(qGreen(p), img->layer[1][20 + y][10 + x]);
        EXPECT_EQ(qBlue(p), img->layer[2][20 + y][10 + x]);
    }

    w->MenuSelectAll->trigger();
    w->MenuCopy->trigger();
    EXPECT_EQ(ClipboardImage().size(), QSize(200, 100));
}

TEST_F(ImageWinTest, BmpHoldsThePictureAsShownWithoutTheFrame)
{
    QTemporaryDir dir;
    DialogAnswer answer{In(dir, "shown.bmp"), {}};
    AnswerDialogs(&answer);
    Int3chImage* img = Make<Int3chImage>(60, 40);
    TFormImageWin* w = Shown(img);
    img->selection = Rect{10, 10, 30, 20};
    w->UpdateDisplay(false);
    // This tick draws the frame into the shown picture. The save has to leave it out, which the
    // pixel on the selection's left edge proves below.
    w->Timer1Timer();
    w->PopMenuSaveBitmap->trigger();
    EXPECT_EQ(answer.asked.filter, "Bitmap (*.bmp)");
    EXPECT_EQ(answer.asked.defaultExt, "bmp");

    QFile file(QString::fromStdString(answer.path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The two BMP headers take 14 + 40 bytes. Stopping here on a shorter file keeps the read of
    // byte 28 within the array.
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), "BM");
    EXPECT_EQ(int(bytes[28]), 32);  // bits per pixel
    // Rows of 32-bit pixels need no padding: 60 * 4 = 240 bytes a row, 9600 for 40 rows, 9654 with
    // the headers.
    EXPECT_EQ(bytes.size(), 54 + 60 * 40 * 4);
    const QImage saved(QString::fromStdString(answer.path));
    ASSERT_EQ(saved.size(), QSize(60, 40));
    // Column 45, row 30 holds (135 + 150) % 256 = 29, so the file must hold 14.
    EXPECT_EQ(qRed(saved.pixel(45, 30)), img->layer[0][30][45] >> 1);  // outside: half level
    EXPECT_EQ(qRed(saved.pixel(10, 15)), img->layer[0][15][10]);       // frame erased
    EXPECT_EQ(qBlue(saved.pixel(29, 19)), img->layer[2][19][29]);

    answer.path.clear();  // cancelled: nothing written
    // The file of the first save has to go, or the check below would find it.
    QFile::remove(dir.filePath("shown.bmp"));
    w->PopMenuSaveBitmapClick();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("shown.bmp")));
}

TEST_F(ImageWinTest, TiffTakesTheTifExtensionAndTheImagesLayout)
{
    QTemporaryDir dir;
    DialogAnswer answer{In(dir, "name.png"), {}};
    AnswerDialogs(&answer);
    Int3chImage* img = Make<Int3chImage>(7, 5);
    // Far outside the range of display levels, so it survives only if the image's own values are
    // written, not the picture on screen.
    img->layer[1][4][6] = -123456;
    TFormImageWin* w = Win(img);
    w->PopMenuSaveRaw->trigger();
    EXPECT_EQ(answer.asked.defaultExt, "tif");
    // The chosen "png" is replaced, not kept in front of the new extension.
    EXPECT_EQ(w->SaveDialogTIFF.fileName, In(dir, "name.tif"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("name.png")));
    Int3chImage back;
    ASSERT_EQ(LoadTiff(&back, In(dir, "name.tif")), 0);
    EXPECT_EQ(back.Width(), 7);
    EXPECT_EQ(back.layer[1][4][6], -123456);

    // A name without an extension gets one added.
    answer.path = In(dir, "name2");
    w->PopMenuSaveRawClick();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("name2.tif")));
}

TEST_F(ImageWinTest, HdrIsWrittenForPicturesButNotForSpectra)
{
    QTemporaryDir dir;
    DialogAnswer answer{In(dir, "spectrum.tif"), {}};
    AnswerDialogs(&answer);
    Win(Make<CmplxImage>(8, 8))->PopMenuSaveHDR->trigger();
    EXPECT_EQ(answer.asked.defaultExt, "hdr");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("spectrum.hdr")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("spectrum.tif")));
    // The user learns why nothing was written.
    ASSERT_EQ(shownErrors.size(), 1u);
    // The message names the file with its corrected extension, not the "spectrum.tif" that the
    // dialog returned.
    EXPECT_EQ(shownErrors[0], "Cannot save \"" + In(dir, "spectrum.hdr") +
                                  "\": a complex image cannot be saved as HDR.");

    answer.path = In(dir, "picture.bmp");
    Win(Make<Int3chImage>(8, 8))->PopMenuSaveHDRClick();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("picture.hdr")));
}

TEST_F(ImageWinTest, FailedSavesShowTheFileAndTheReason)
{
    QTemporaryDir dir;
    // The directory is never created, so each of the three saves fails to open its file.
    DialogAnswer answer{In(dir, "missing/picture.bmp"), {}};
    AnswerDialogs(&answer);
    TFormImageWin* w = Win(Make<Int3chImage>(8, 8));
    w->PopMenuSaveBitmapClick();
    w->PopMenuSaveRawClick();
    w->PopMenuSaveHDRClick();
    // The wording of a system error depends on the platform, so the expected text is built at run
    // time.
    const std::string reason = std::string("\": ") + std::strerror(ENOENT) + ".";
    ASSERT_EQ(shownErrors.size(), 3u);
    // One message per save, in the order of the calls, each with the extension of its own format.
    EXPECT_EQ(shownErrors[0], "Cannot save \"" + In(dir, "missing/picture.bmp") + reason);
    EXPECT_EQ(shownErrors[1], "Cannot save \"" + In(dir, "missing/picture.tif") + reason);
    EXPECT_EQ(shownErrors[2], "Cannot save \"" + In(dir, "missing/picture.hdr") + reason);
}
