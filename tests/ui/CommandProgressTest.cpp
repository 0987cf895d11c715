// Long commands run with a Cancel beside their progress bar: cancelling from
// within a progress report leaves both slots as they were and the windows
// taking input again.
#include "Unit1Fixture.h"

#include "ui/CommandProgress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>
#include <vector>

namespace {
// Copies the samples out, so a snapshot stays as it was even if a command later writes into the
// same image.
template <class T> std::vector<T> SamplesOf(const Array2D<T>& a)
{
    return std::vector<T>(a.data, a.data + a.ElementCount());
}

// A snapshot of one slot, comparable after the image itself has changed or been replaced. The
// image pointer is kept only for its identity.
struct SlotState {
    const Image* image = nullptr;
    int width = 0, height = 0;
    std::string description, caption;
    std::vector<int> selection;
    std::vector<int> samples;
    std::vector<ComplexFlt> spectrum;
};

// Only the third channel is copied, and only for three-channel integer or complex images; for
// other kinds both sample vectors stay empty. An empty slot gives the default state, so two empty
// slots compare equal.
SlotState StateOf(const Image* image)
{
    SlotState state;
    state.image = image;
    if (!image) return state;
    state.width = image->Width();
    state.height = image->Height();
    state.description = image->description;
    state.caption = image->ImageWinCaption();
    const Rect& s = image->selection;
    state.selection = {s.left, s.top, s.right, s.bottom};
    if (auto* work = ImageCast<Int3chImage>(image)) state.samples = SamplesOf(work->layer[2]);
    if (auto* spectrum = ImageCast<Cmplx3chImage>(image))
        state.spectrum = SamplesOf(spectrum->layer[2]);
    return state;
}

// Samples are compared inside EXPECT_TRUE, so a mismatch is reported without printing the vectors.
void ExpectSame(const SlotState& now, const SlotState& before)
{
    EXPECT_EQ(now.image, before.image);
    EXPECT_EQ(now.width, before.width);
    EXPECT_EQ(now.height, before.height);
    EXPECT_EQ(now.description, before.description);
    EXPECT_EQ(now.caption, before.caption);
    EXPECT_EQ(now.selection, before.selection);
    EXPECT_TRUE(now.samples == before.samples);
    EXPECT_TRUE(now.spectrum == before.spectrum);
}
}  // namespace

TEST_F(MainWindowTest, ACancelledCommandLeavesTheSlotsAndGivesTheWindowsBack)
{
    struct Case {
        const char* name;
        bool inverse;
        bool byEscape;
    } cases[] = {
        {"Forward, Cancel clicked", false, false},
        {"Forward, Escape", false, true},
        {"Inverse, Cancel clicked", true, false},
        {"Inverse, Escape", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh picture, because the rerun at the end of the previous one
        // changed the slots.
        PutWorkImage(96, 80, [](int ch, int x, int y) { return (ch * 50 + x * y) % 256; });
        // This forward run fills the frequency slot, which gives the inverse cases their input and
        // the forward cases an old spectrum to preserve.
        form1->BitBtn1Click();
        ASSERT_NE(form1->freqImage, nullptr);
        // A command run to the end would change both slots' extents.
        form1->workImage->selection = Rect{8, 4, 72, 68};
        // Taken after the selection is set, so the comparison also covers the selection.
        const SlotState work = StateOf(form1->workImage.get());
        const SlotState frequency = StateOf(form1->freqImage.get());
        QProgressBar* bar = c.inverse ? form2->ProgressBar1 : form1->ProgressBar1;
        QPushButton* start = c.inverse ? form2->BitBtn1 : form1->BitBtn1;
        QAbstractButton* cancel = CancelButtonOf(bar);
        ASSERT_NE(cancel, nullptr);
        // Asking relative to its own window tells whether the button itself is hidden, even if
        // that window is not on screen.
        EXPECT_FALSE(cancel->isVisibleTo(cancel->window()));

        // Runs inside the command's first progress report.
        bool ranInside = false, cancelShown = false;
        // The timer is queued before the command starts and can fire only when the command lets
        // events through. The locals captured by reference are still alive then, since the click
        // below returns only after the command has ended.
        QTimer::singleShot(0, [&] {
            ranInside = CommandRunning();
            cancelShown = cancel->isVisibleTo(cancel->window());
            // Neither a click on the command's button nor a second command
            // starts anything while this one runs.
            QTest::mouseClick(start, Qt::LeftButton);
            // A refused command returns false and its body is never called; the body fails the
            // test if it is.
            EXPECT_FALSE(RunCancellable(bar, [](const ProgressFunc&) { ADD_FAILURE(); }));
            if (c.byEscape)
                QTest::keyClick(form1.get(), Qt::Key_Escape);
            else
                QTest::mouseClick(cancel, Qt::LeftButton);
        });
        start->click();
        EXPECT_TRUE(ranInside);
        EXPECT_TRUE(cancelShown);
        ExpectSame(StateOf(form1->workImage.get()), work);
        ExpectSame(StateOf(form1->freqImage.get()), frequency);

        // Afterwards the windows are as before, and the same command runs.
        EXPECT_FALSE(CommandRunning());
        EXPECT_FALSE(cancel->isVisibleTo(cancel->window()));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        QTest::mouseClick(start, Qt::LeftButton);
        if (c.inverse) {
            EXPECT_EQ(form1->workImage->description, "Image after inverse FFT");
        } else {
            // The selection spans 72 - 8 = 64 columns and 68 - 4 = 64 rows, so a completed forward
            // run replaces the 96 x 80 extents.
            EXPECT_EQ(form1->freqImage->Width(), 64);
            EXPECT_EQ(form1->freqImage->Height(), 64);
        }
        // Cancelling must not surface as an error message.
        EXPECT_TRUE(shownErrors.empty());
    }
}

TEST_F(MainWindowTest, ABusyCommandThatFailsGivesTheWindowsBack)
{
    QProgressBar* bar = form1->ProgressBar1;
    // The exception has to reach the caller, and the clean-up checked below must happen on that
    // path as well.
    EXPECT_THROW(RunCancellable(bar,
                                [](const ProgressFunc& progress) {
                                    progress(10);
                                    throw std::runtime_error("out of memory");
                                }),
                 std::runtime_error);
    EXPECT_FALSE(CommandRunning());
    EXPECT_FALSE(CancelButtonOf(bar)->isVisibleTo(form1.get()));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // A window closes again once nothing runs; while a command runs, it
    // stays.
    form2->show();
    bool stayed = false;
    EXPECT_TRUE(RunCancellable(bar, [&](const ProgressFunc& progress) {
        // The close request runs during the progress report that follows. Since the flag starts as
        // false, the test also fails if the request never ran in time.
        QTimer::singleShot(0, [&] { stayed = !form2->close(); });
        progress(50);
    }));
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(form2->isVisible());
    EXPECT_TRUE(form2->close());
}
