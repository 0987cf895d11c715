// The status-bar readout of what lies under the pointer, and the Log box.
#include "ImageWinFixture.h"

#include "stats/Readout.h"

#include <QApplication>
#include <QCheckBox>
#include <QStatusBar>

namespace {
void Leave(QWidget* w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}
}  // namespace

TEST_F(ImageWinTest, PointerOverASpectrumFillsTheReadoutAndLeavingClearsIt)
{
    Cmplx3chImage* img = Make<Cmplx3chImage>(8, 6);
    img->layer[0][5][6] = ComplexFlt(3.0f, 4.0f);
    TFormImageWin* w = Shown(img);
    EXPECT_TRUE(w->readoutPanel->isVisible());
    EXPECT_TRUE(w->readoutPanel->text().isEmpty());

    const bool all[3] = {true, true, true};
    const QString expected = QString::fromStdString(ReadoutText(ReadPixel(*img, 6, 5, all)));
    ASSERT_TRUE(expected.contains("fx 0.25 fy 0.3333"));
    ASSERT_TRUE(expected.contains("|5|"));

    QTest::mouseMove(w->Image1, {6, 5});
    EXPECT_EQ(w->readoutPanel->text(), expected);

    // At 200 % display position 13, 11 shows the same pixel; the channel
    // boxes choose the channels printed.
    Type(w->ComboBox2, "200");
    ASSERT_EQ(w->zoom, 2.0);
    QTest::mouseMove(w->Image1, {13, 11});
    EXPECT_EQ(w->readoutPanel->text(), expected);
    // A box clicked, or new data shown, under a pointer that stays put.
    QTest::mouseClick(w->CheckBox2, Qt::LeftButton);
    const bool noSecond[3] = {true, false, true};
    EXPECT_EQ(w->readoutPanel->text(),
              QString::fromStdString(ReadoutText(ReadPixel(*img, 6, 5, noSecond))));
    img->layer[0][5][6] = ComplexFlt(0.0f, 2.0f);
    img->RefreshImageWin();
    EXPECT_NE(w->readoutPanel->text().indexOf("|2|"), -1) << w->readoutPanel->text().toStdString();

    Leave(w->Image1);
    EXPECT_TRUE(w->readoutPanel->text().isEmpty());
}

TEST_F(ImageWinTest, ASpectrumsReadoutIsWholeAtTheDefaultWindowSize)
{
    // The longest kind of readout: three channels of a spectrum, with
    // negative frequencies, large magnitudes and negative phases.
    Cmplx3chImage* img = Make<Cmplx3chImage>(1021, 997);
    for (int c = 0; c < 3; ++c) img->layer[c][4][9] = ComplexFlt(-123456.0f, -654321.0f);
    TFormImageWin* w = Win(img);
    img->ShowImageWin();  // at the window's own size
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::mouseMove(w->Image1, {9, 4});
    const QString text = w->readoutPanel->text();
    ASSERT_TRUE(text.contains("fx -0.4907")) << text.toStdString();

    const QRect room = w->readoutPanel->contentsRect();
    const QRect needed = w->readoutPanel->fontMetrics().boundingRect(
        QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, text);
    EXPECT_LE(needed.height(), room.height()) << text.toStdString();
    EXPECT_LE(needed.width(), room.width());
    EXPECT_GE(w->readoutPanel->width(), w->width() - 10);  // the whole width of the window
}

TEST_F(ImageWinTest, PointerOverAPictureReadsPositionAndValues)
{
    Int3chImage* img = Make<Int3chImage>(20, 10);
    TFormImageWin* w = Shown(img);
    QTest::mouseMove(w->Image1, {7, 3});
    EXPECT_EQ(w->readoutPanel->text(), QString("(7, 3)  R %1  G %2  B %3")
                                           .arg(img->layer[0][3][7])
                                           .arg(img->layer[1][3][7])
                                           .arg(img->layer[2][3][7]));
}

TEST_F(ImageWinTest, LogBoxStartsOffAndOnlyRemaps)
{
    FltImage* img = Make<FltImage>(2, 1);
    img->layer[0] = 1.0f;
    img->whiteLevel = 255;
    TFormImageWin* w = Shown(img);
    EXPECT_EQ(w->CheckBoxLog->text(), "Log");
    EXPECT_FALSE(w->CheckBoxLog->isChecked());
    EXPECT_EQ(qRed(w->Image1->picture.Graphic().pixel(1, 0)), 1);  // 1 of 255, linear

    QTest::mouseClick(w->CheckBoxLog, Qt::LeftButton);
    EXPECT_EQ(qRed(w->Image1->picture.Graphic().pixel(1, 0)), 32);  // ln 2 / ln 256
    QTest::mouseClick(w->CheckBoxLog, Qt::LeftButton);
    EXPECT_EQ(qRed(w->Image1->picture.Graphic().pixel(1, 0)), 1);

    // The box re-maps the kept display arrays without rebuilding them: a
    // three-channel image whose samples changed since its last rendering
    // still shows the old samples, on the new scale.
    Flt3chImage* colour = Make<Flt3chImage>(2, 1);
    for (int c = 0; c < 3; ++c) colour->layer[c] = 1.0f;
    colour->whiteLevel = 255;
    TFormImageWin* wc = Shown(colour);
    colour->layer[0] = 3.0f;  // not yet in the kept display arrays
    QTest::mouseClick(wc->CheckBoxLog, Qt::LeftButton);
    EXPECT_EQ(qRed(wc->Image1->picture.Graphic().pixel(0, 0)), 32);
}

TEST_F(ImageWinTest, PixelSizeSetsTheImagesSizeAndTheReadoutShowsUnitsBadTextChangesNothing)
{
    Cmplx3chImage* img = Make<Cmplx3chImage>(8, 6);
    TFormImageWin* w = Shown(img);
    QTest::mouseMove(w->Image1, {6, 5});
    std::string answer;
    std::string proposed;
    SetTextDialogHook([&](const TextDialogRequest& r) -> std::optional<std::string> {
        proposed = r.text;
        return answer;
    });
    const bool all[3] = {true, true, true};
    const auto shown = [&] { return w->readoutPanel->text().toStdString(); };

    answer = "0.5um";
    w->MenuPixelSize->trigger();
    EXPECT_EQ(proposed, "dot");
    EXPECT_EQ(img->pixelSize, (PixelSize{0.5, 0.5, LengthUnit::Micrometre}));
    EXPECT_EQ(shown(), ReadoutText(ReadPixel(*img, 6, 5, all)));
    EXPECT_NE(shown().find("µm"), std::string::npos) << shown();

    // Each refused text leaves the size as it was and says why.
    for (const char* bad : {"", "0.5", "half a um", "-1um", "0x1mm", "0.5furlong"}) {
        answer = bad;
        w->MenuPixelSize->trigger();
        EXPECT_EQ(img->pixelSize, (PixelSize{0.5, 0.5, LengthUnit::Micrometre})) << bad;
    }
    ASSERT_EQ(shownErrors.size(), 6u);
    EXPECT_NE(shownErrors.back().find("not a pixel size"), std::string::npos);

    // Non-square sizes; the proposed text, as shown, is taken back unchanged;
    // "dot" forgets the size and the readout loses its units.
    answer = "0.5x0.6mm";
    w->MenuPixelSize->trigger();
    EXPECT_EQ(img->pixelSize, (PixelSize{0.5, 0.6, LengthUnit::Millimetre}));
    answer = "";
    SetTextDialogHook([&](const TextDialogRequest& r) { return std::optional(r.text); });
    w->MenuPixelSize->trigger();
    EXPECT_EQ(img->pixelSize, (PixelSize{0.5, 0.6, LengthUnit::Millimetre}));
    SetTextDialogHook([](const TextDialogRequest&) { return std::optional<std::string>("dot"); });
    w->MenuPixelSize->trigger();
    EXPECT_FALSE(img->pixelSize.IsKnown());
    EXPECT_EQ(shown().find("mm"), std::string::npos) << shown();
    EXPECT_EQ(shownErrors.size(), 6u);
    SetTextDialogHook(nullptr);
}
