/*
 * Drives the profile window through the main window and checks its curves, saved files and labels
 * against values computed directly by the core functions. Each test puts a picture in as the work
 * image, calls BitBtn1Click so that form1->freqImage holds its spectrum, and then opens the
 * window, which measures that spectrum. Curves and CSV texts are compared exactly with
 * ComputeSpectrumProfile and ProfileCsv, so any rounding on the way to the plot or file fails. A
 * hook answers the save dialogs, so no save waits for a user.
 */
#include "Unit1Fixture.h"

#include "stats/ProfileTable.h"
#include "ui/Seams.h"
#include "ui/TFProfile.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {
// A picture with structure at several frequencies, different per channel.
int Pattern(int c, int x, int y)
{
    // The waves and the remainder (0 to 10) add between -100 and +110, so values stay within 28 to
    // 238 and need no clipping to 8 bits. Pixel (0, 0) of channel 0 gives 128 + 60 = 188.
    return 128 + int(60 * std::cos(0.7 * x + 0.3 * c) + 40 * std::sin(0.45 * y - 0.2 * x) +
                     ((x * 7 + y * 13 + c * 5) % 11));
}

QLineSeries* Curve(QChartView* view, const QString& name)
{
    // Searches the series in the chart at the time of the call, so the tests look a curve up again
    // after each change. Null means that no series has the name or that it is not a line series.
    for (QAbstractSeries* series : view->chart()->series())
        if (series->name() == name) return qobject_cast<QLineSeries*>(series);
    return nullptr;
}

// The points a logarithmic plot can show of the core's bins.
QList<QPointF> Plottable(const std::vector<ProfileBin>& bins, int channel, bool logX)
{
    QList<QPointF> points;
    // A bin at position 0 has no place on a logarithmic x axis, while an angle of 0 is valid, so
    // the angular curves pass logX as false. Bins without positive power are dropped in both
    // cases.
    for (const ProfileBin& bin : bins)
        if ((!logX || bin.position > 0) && bin.PowerMean(channel) > 0)
            points.append(QPointF(bin.position, bin.PowerMean(channel)));
    return points;
}

std::string ReadAll(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // An unreadable file gives an empty string, which then fails the comparison with the expected
    // text.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

ProfileOptions Only(bool angular)
{
    ProfileOptions options;
    options.radial = !angular;
    options.angular = angular;
    return options;
}

class ProfileWindowTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        // The hooks capture locals of the test by reference, so they must not outlive it.
        SetSaveDialogHook(nullptr);
        MainWindowTest::TearDown();
    }

    TFormProfile* OpenProfile()
    {
        // The menu action fills the global FormProfile; the tests assert that it is not null
        // before using it.
        form1->MenuProfileWin->trigger();
        return FormProfile;
    }

    static TFormImageWin* WindowOf(Image* image)
    {
        return dynamic_cast<TFormImageWin*>(image->imageWin.get());
    }
};
}  // namespace

TEST_F(ProfileWindowTest, ShowsTheCoreBinsOfTheSpectrumOnViewAndFollowsIt)
{
    PutWorkImage(40, 30, Pattern);
    form1->BitBtn1Click();
    TFormProfile* profile = OpenProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(profile->isVisible());
    Image* spectrum = form1->freqImage.get();
    EXPECT_EQ(profile->BoundSpectrum(), spectrum);

    const SpectrumProfile core = ComputeSpectrumProfile(*spectrum, ProfileOptions{});
    for (int c = 0; c < 3; ++c) {
        const QString name = QString("Ch%1").arg(c + 1);
        ASSERT_NE(Curve(profile->RadialView, name), nullptr) << c;
        EXPECT_EQ(Curve(profile->RadialView, name)->points(), Plottable(core.radial, c, true));
        EXPECT_EQ(Curve(profile->AngularView, name)->points(), Plottable(core.angular, c, false));
    }

    // Another spectrum's window on view takes the profile; a picture's does not.
    auto other = std::make_unique<CmplxImage>();
    other->Resize(16, 16);
    other->MakeImageWin();
    WindowOf(other.get())->FormActivate();
    EXPECT_EQ(profile->BoundSpectrum(), other.get());
    // The spectrum is activated first, so a picture's window that took the profile would show as a
    // changed binding.
    WindowOf(spectrum)->FormActivate();
    WindowOf(form1->workImage.get())->FormActivate();
    EXPECT_EQ(profile->BoundSpectrum(), spectrum);

    // A channel switched off in the spectrum window leaves the plot.
    WindowOf(spectrum)->CheckBox2->click();
    // The series has to leave the chart, as one that was only hidden would still be found by name.
    EXPECT_EQ(Curve(profile->RadialView, "Ch2"), nullptr);
    EXPECT_NE(Curve(profile->RadialView, "Ch3"), nullptr);

    // A new transform is measured again.
    PutWorkImage(24, 20, Pattern);
    form1->BitBtn1Click();
    // The window was not reopened, so the new width shows that it followed the transform by
    // itself.
    EXPECT_EQ(profile->Profile().width, 24);
    EXPECT_EQ(profile->Profile().radial.size(),
              ComputeSpectrumProfile(*form1->freqImage, ProfileOptions{}).radial.size());
}

TEST_F(ProfileWindowTest, SavesTheCommandLinesCsvAndPictures)
{
    PutWorkImage(33, 26, Pattern);
    form1->BitBtn1Click();
    TFormProfile* profile = OpenProfile();
    ASSERT_NE(profile, nullptr);
    std::string answer;
    SetSaveDialogHook([&](const FileDialogRequest&) { return answer; });
    for (bool angular : {false, true}) {
        // The tab on view decides which of the two tables the button writes.
        profile->PageControl1->setCurrentIndex(angular ? 1 : 0);
        answer = TempPath(angular ? "angular.csv" : "radial.csv");
        profile->ButtonSaveCsvClick();
        EXPECT_EQ(ReadAll(answer),
                  ProfileCsv(ComputeSpectrumProfile(*form1->freqImage, Only(angular)), angular));
    }
    // The spectrum's known pixel size names its unit in the radial table.
    const PixelSize size{0.5, 0.5, LengthUnit::Micrometre};
    form1->freqImage->pixelSize = size;
    profile->PageControl1->setCurrentIndex(0);
    answer = TempPath("radial-um.csv");
    profile->ButtonSaveCsvClick();
    EXPECT_EQ(ReadAll(answer),
              ProfileCsv(ComputeSpectrumProfile(*form1->freqImage, Only(false)), false, size));
    // Guards against both sides of the comparison above lacking the unit.
    EXPECT_NE(ReadAll(answer).find("µm"), std::string::npos);
    answer = TempPath("profile.png");
    profile->ButtonSavePictureClick();
    // These eight bytes are the PNG signature; the same button writes SVG when the name ends in
    // .svg.
    EXPECT_EQ(ReadAll(answer).substr(0, 8), "\x89PNG\r\n\x1a\n");
    answer = TempPath("profile.svg");
    profile->ButtonSavePictureClick();
    EXPECT_NE(ReadAll(answer).find("<svg"), std::string::npos);
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(ProfileWindowTest, AFailedSaveNamesTheFileAndTheReason)
{
    PutWorkImage(16, 16, Pattern);
    form1->BitBtn1Click();
    TFormProfile* profile = OpenProfile();
    ASSERT_NE(profile, nullptr);
    for (const char* name : {"missing/profile.csv", "missing/profile.png", "missing/profile.svg"}) {
        const std::string path = TempPath(name);
        // The path lives for one round only, so the hook is set anew with a reference to the
        // current one.
        SetSaveDialogHook([&](const FileDialogRequest&) { return path; });
        shownErrors.clear();
        if (QString(name).endsWith(".csv"))
            profile->ButtonSaveCsvClick();
        else
            profile->ButtonSavePictureClick();
        ASSERT_EQ(shownErrors.size(), 1u) << name;
        EXPECT_EQ(shownErrors[0], "Cannot save \"" + path + "\": " + std::strerror(ENOENT) + ".");
    }
}

// Set in the spectrum's window, a size of square pixels puts the frequency
// axis, the fit's range and the cursor into cycles per unit; non-square
// pixels take them back to cycles per dot, as the table does.
TEST_F(ProfileWindowTest, APixelSizeSetOnTheSpectrumReadsTheAxisInItsUnit)
{
    PutWorkImage(33, 26, Pattern);
    form1->BitBtn1Click();
    TFormProfile* profile = OpenProfile();
    ASSERT_NE(profile, nullptr);
    const QString fitInDots = profile->LabelFit->text();
    auto axisTitle = [&] {
        return profile->RadialView->chart()->axes(Qt::Horizontal).first()->titleText();
    };
    EXPECT_EQ(axisTitle(), "frequency (cycle/dot)");

    WindowOf(form1->freqImage.get())->SetImagePixelSize({0.5, 0.5, LengthUnit::Micrometre});
    EXPECT_EQ(axisTitle(), QString::fromUtf8("frequency (cycle/µm)"));
    const SpectrumProfile core = ComputeSpectrumProfile(*form1->freqImage, ProfileOptions{});
    QList<QPointF> inUnits = Plottable(core.radial, 0, true);
    // The core's positions stay in cycles per dot; dividing by 0.5 µm per dot gives cycles per µm.
    // The Nyquist line moves likewise from 0.5 to 1.0.
    for (QPointF& p : inUnits) p.setX(p.x() / 0.5);
    EXPECT_EQ(Curve(profile->RadialView, "Ch1")->points(), inUnits);
    EXPECT_EQ(Curve(profile->RadialView, "Nyquist")->points().first().x(), 1.0);
    // The same frequencies, so the same fit.
    EXPECT_DOUBLE_EQ(profile->EditFitFrom->value(), 0.04);
    EXPECT_DOUBLE_EQ(profile->EditFitTo->value(), 0.8);
    EXPECT_EQ(profile->EditFitTo->suffix(), QString::fromUtf8(" cycle/µm"));
    EXPECT_EQ(profile->LabelFit->text(), fitInDots);
    // Bin 4 of 1/33 cycle/dot on 0.5 µm pixels.
    profile->ShowCursorAt(8.0 / 33);
    // Bin 4 lies at 4/33 = 0.12121 cycle/dot, and 0.12121 / 0.5 = 0.24242 cycle/µm. The periods
    // are 33/4 = 8.25 dots and 8.25 * 0.5 = 4.125 µm.
    const QString cursor = profile->LabelCursor->text();
    EXPECT_TRUE(cursor.startsWith(QString::fromUtf8(
        "f = 0.24242 cycle/µm, period 4.125 µm (0.12121 cycle/dot, period 8.25 dots)")))
        << cursor.toStdString();

    // With 0.5 by 2 µm pixels no single factor converts a frequency in every direction. The upper
    // fit limit therefore returns from 0.8 cycle/µm to 0.4 cycle/dot.
    WindowOf(form1->freqImage.get())->SetImagePixelSize({0.5, 2, LengthUnit::Micrometre});
    EXPECT_EQ(axisTitle(), "frequency (cycle/dot)");
    EXPECT_DOUBLE_EQ(profile->EditFitTo->value(), 0.4);
    EXPECT_EQ(profile->LabelFit->text(), fitInDots);
}
