// The FFT menu's commands on the working image and a second picture: their
// float results in the working slot, the shift in the status bar, and a
// second picture that cannot be used.
#include "Unit1Fixture.h"

#include "fileio/TiffIO.h"

#include <QAction>
#include <QFile>
#include <QStatusBar>
#include <cmath>

namespace {
// A texture with no period within the picture, so the correlation has one peak.
int Texture(int c, int x, int y)
{
    return int(100 + 60 * std::sin(0.37 * x + 0.11 * y * y + c) +
               40 * std::cos(0.23 * x * y + 0.5 * y));
}

class TwoPictureCommandsTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        SetOpenDialogHook(nullptr);
        SetNumberDialogHook(nullptr);
        SetPictureSourceHook(nullptr);
        MainWindowTest::TearDown();
    }

    // The second picture comes from this file.
    void ChooseFile(const std::string& path)
    {
        SetPictureSourceHook([](const std::string&) { return PictureSource::File; });
        SetOpenDialogHook([path](const FileDialogRequest&) { return path; });
    }
};
}  // namespace

TEST_F(TwoPictureCommandsTest, AutocorrelationIsAFloatImageOfOneAtItsCentre)
{
    PutWorkImage(40, 30, Texture);
    form1->MenuAutocorrelation->trigger();
    const auto* surface = ImageCast<FltImage>(form1->workImage.get());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->description, "Autocorrelation");
    EXPECT_EQ(surface->Width(), 40);
    EXPECT_NEAR(surface->layer[0][15][20], 1.0f, 1e-4f);
    EXPECT_LT(surface->layer[0][15][25], 0.9f);
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(TwoPictureCommandsTest, AlignToAShiftedCopyReportsTheShift)
{
    // The reference file holds the picture; the working image is it moved
    // 3 px right and 2 px up, circularly.
    const int w = 48, h = 40;
    Array2D<int> ref[3];
    for (int c = 0; c < 3; ++c) {
        ref[c].Resize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ref[c][y][x] = Texture(c, x, y);
    }
    const std::string path = TempPath("reference.tif");
    ASSERT_EQ(WriteTiffInt3ch(ref[0], ref[1], ref[2], path.c_str()), 0);
    PutWorkImage(w, h, [&](int c, int x, int y) { return ref[c][(y + 2) % h][(x - 3 + w) % w]; });
    ChooseFile(path);
    form1->MenuAlignTo->trigger();
    ASSERT_TRUE(shownErrors.empty()) << shownErrors[0];
    EXPECT_EQ(form1->statusBar()->currentMessage(),
              QString("Shift dx 3.00, dy %1 px, peak 1.00").arg(QChar(0x2212) + QString("2.00")));
    const auto* aligned = ImageCast<Flt3chImage>(form1->workImage.get());
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(aligned->description, "Aligned to " + path);
    // Back onto the reference, as fractions of the 8-bit white.
    EXPECT_NEAR(aligned->layer[1][7][11], ref[1][7][11] / 255.0f, 1e-3f);
}

TEST_F(TwoPictureCommandsTest, AnUnreadablePsfShowsAnErrorAndChangesNothing)
{
    const std::string path = TempPath("psf.png");
    QFile empty(QString::fromStdString(path));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    ChooseFile(path);
    SetNumberDialogHook(
        [](const NumberDialogRequest& r) { return std::optional<double>(r.value); });
    const Image* before = PutWorkImage(16, 12, Texture);
    for (QAction* command : {form1->MenuConvolveWith, form1->MenuDeconvolveWith}) {
        shownErrors.clear();
        command->trigger();
        ASSERT_EQ(shownErrors.size(), 1u);
        EXPECT_NE(shownErrors[0].find(path), std::string::npos) << shownErrors[0];
        EXPECT_EQ(form1->workImage.get(), before);
        EXPECT_EQ(form1->workImage.get()->description, "test");
    }
}
