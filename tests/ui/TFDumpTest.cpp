/*
 * Checks the pixel value window: the texts it gives for a pixel, the colours it paints, wheel and
 * drag handling, text export and placement on screen. Binding an image makes grid column x + 1 and
 * row y + 1 show pixel (x, y), because column 0 and row 0 hold the headers; one blank column and
 * row follow the pixels. Tests that read colours or visible cell counts first call Shot, which
 * shows and paints the form. Hooks and the main window widget are global, so whatever a test
 * points at its locals has to be released again.
 */
#include "ui/TFDump.h"

#include "model/Image.h"
#include "platform/Bitmap.h"
#include "ui/Application.h"
#include "ui/Seams.h"
#include "ui/StringGrid.h"
#include "ui/ToolWindows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {
class PixelViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TFormDump>();
        // A fixed size keeps the number of visible cells independent of any size the form chooses
        // for itself.
        form->resize(465, 394);
        grid = form->StringGrid1;
    }
    void TearDown() override
    {
        // These settings outlive the form, and the hook may refer to locals of the finished test,
        // so they are reset after each one.
        SetSaveDialogHook(nullptr);
        SetMainWindowWidget(nullptr);
        SetDialogFolder("");
    }

    // Paints the grid as the window system would and returns what it shows.
    QImage Shot()
    {
        form->show();
        QApplication::processEvents();
        // RGB32 pixels read back with full alpha, as qRgb produces them, so colours can be
        // compared directly.
        return grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    void Wheel(QWidget* target, int delta)
    {
        const QPointF pos(10, 10);
        // The delta is an angle in eighths of a degree, where 120 is one notch of a common wheel.
        // The pixel delta is left empty, so the handler has only the angle to go by.
        QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers at once, so the new width can be read as soon as this returns.
        QApplication::sendEvent(target, &event);
    }

    std::unique_ptr<TFormDump> form;
    StringGrid* grid = nullptr;
};

std::string Texts(TFormDump& form, const Image* image, int x, int y)
{
    std::string s1, s2, s3;
    form.PixelTexts(image, x, y, s1, s2, s3);
    // The separators keep an empty channel text visible: an unticked second channel gives "a||c".
    return s1 + "|" + s2 + "|" + s3;
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as empty, so a test that must tell a missing file from an
    // empty one checks the stream itself.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Colours found in a rectangle of a picture.
struct ColourRange {
    // Both start outside the possible sums of 0 to 765, so the first pixel sets both colours. A
    // rectangle without pixels leaves these start values.
    int darkest = 256 * 3, brightest = -1;
    QRgb dark = 0, bright = 0;
};
ColourRange Range(const QImage& shot, const QRect& r)
{
    ColourRange range;
    // QRect's bottom and right are the last pixels inside the rectangle, hence the <=.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            const int sum = qRed(p) + qGreen(p) + qBlue(p);
            // The comma joins both assignments under the one condition, so sum and colour always
            // change together. Among equal sums the first pixel found is kept.
            if (sum < range.darkest) range.darkest = sum, range.dark = p;
            if (sum > range.brightest) range.brightest = sum, range.bright = p;
        }
    return range;
}
}  // namespace

TEST_F(PixelViewer, StartsUnboundWithTheDesignGrid)
{
    EXPECT_EQ(form->windowTitle(), "Pixel values");
    EXPECT_TRUE(form->windowFlags() & Qt::Tool);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->boundImage, nullptr);
    EXPECT_EQ(form->colWidth, 43);
    EXPECT_EQ(grid->ColCount(), 257);
    EXPECT_EQ(grid->RowCount(), 257);
    EXPECT_EQ(grid->DefaultColWidth(), 43);
    EXPECT_EQ(grid->DefaultRowHeight(), 33);
    for (QCheckBox* box : {form->CheckBox1, form->CheckBox2, form->CheckBox3})
        EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(form->CheckBox3->text(), "Ch3");
    EXPECT_EQ(form->Button1->text(), "Save text file...");
    EXPECT_EQ(form->PopMenuTextOut->text(), "Save text file (.csv)...");
    EXPECT_EQ(form->ComboBox3->itemText(3), "Phase (-pi to pi)");
    for (QComboBox* box : {form->ComboBox1, form->ComboBox2, form->ComboBox3}) {
        // isHidden reports an explicit hide, so it works here although the form is not on screen
        // yet.
        EXPECT_TRUE(box->isHidden());
        EXPECT_EQ(box->currentIndex(), 0);
    }
    // No image: every pixel cell is blank silver.
    const QImage shot = Shot();
    // Equal darkest and brightest colours mean that the cell holds no text at all.
    const ColourRange cell = Range(shot, grid->CellRect(2, 2));
    EXPECT_EQ(cell.dark, qRgb(192, 192, 192));
    EXPECT_EQ(cell.bright, qRgb(192, 192, 192));
}

TEST_F(PixelViewer, BindingSizesTheGridAndShowsTheKindsFormatList)
{
    IntImage i1;
    FltImage f1;
    CmplxImage c1;
    Int3chImage i3;
    Flt3chImage f3;
    Cmplx3chImage c3;
    Image* images[] = {&i1, &f1, &c1, &i3, &f3, &c3};
    QComboBox* lists[] = {form->ComboBox1, form->ComboBox2, form->ComboBox3};
    for (Image* image : images) {
        // Each kind gets its own width, so a column count left over from the previous image would
        // fail.
        image->Resize(3 + image->Kind(), 2);
        form->BindImage(image, nullptr);
        EXPECT_EQ(grid->ColCount(), image->Width() + 2);
        EXPECT_EQ(grid->RowCount(), 4);
        // The sample types repeat in threes, first with one channel and then with three, so (Kind
        // - 1) % 3 picks the list. Kind 6 gives 2, which is ComboBox3.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(!lists[k]->isHidden(), (image->Kind() - 1) % 3 == k) << image->Kind();
    }
    // Unbinding keeps counts and lists as they were.
    form->BindImage(nullptr, nullptr);
    EXPECT_EQ(form->boundImage, nullptr);
    // The last image bound was 3 + 6 = 9 pixels wide, and 9 + 2 gives 11.
    EXPECT_EQ(grid->ColCount(), 11);
    EXPECT_FALSE(form->ComboBox3->isHidden());
}

TEST_F(PixelViewer, ControlsChooseTheTexts)
{
    Int3chImage rgb;
    rgb.Resize(1, 1);
    rgb.layer[0] = 65;
    rgb.layer[1] = 0;
    rgb.layer[2] = -1;
    // PixelTexts takes the image as an argument, so nothing needs to be bound. Decimal texts are
    // padded to three places.
    EXPECT_EQ(Texts(*form, &rgb, 0, 0), " 65|  0| -1");
    form->ComboBox1->setCurrentIndex(1);
    // Hexadecimal texts are padded to four places but not cut: -1 shows all 32 bits.
    EXPECT_EQ(Texts(*form, &rgb, 0, 0), "  41|   0|FFFFFFFF");
    form->ComboBox1->setCurrentIndex(2);
    // As characters, 65 is "A", 0 gives no text, and -1 comes out as U+FFFF, whose UTF-8 form is
    // these three bytes.
    EXPECT_EQ(Texts(*form, &rgb, 0, 0), "A||\xEF\xBF\xBF");
    form->CheckBox2->setChecked(false);
    form->ComboBox1->setCurrentIndex(0);
    EXPECT_EQ(Texts(*form, &rgb, 0, 0), " 65|| -1");

    Cmplx3chImage spectrum;
    spectrum.Resize(1, 1);
    spectrum.layer[0] = ComplexFlt(0, -1);
    // The second text is empty because CheckBox2 is still off from the steps above; the box
    // applies to every kind of image.
    EXPECT_EQ(Texts(*form, &spectrum, 0, 0), "1||0");
    form->ComboBox3->setCurrentIndex(3);
    // The phase of 0 - i is -pi/2, shown as -1.5708.
    EXPECT_EQ(Texts(*form, &spectrum, 0, 0), "-1.5708||0");
}

TEST_F(PixelViewer, PaintsHeadersAndCellsInTheShownColours)
{
    Int3chImage img;
    img.Resize(3, 2);
    img.layer[0] = 255;
    img.layer[1] = 255;
    img.layer[2] = 255;
    // Rows come first in the index, so this is pixel (1, 0), the same one that is made black in
    // the bitmap below.
    img.layer[0].rows[0][1] = 0;
    img.layer[1].rows[0][1] = 0;
    img.layer[2].rows[0][1] = 0;
    Bitmap bitmap(3, 2);  // white
    bitmap.Image().setPixel(1, 0, qRgb(0, 0, 0));
    form->BindImage(&img, &bitmap);
    ASSERT_EQ(grid->ColCount(), 5);
    ASSERT_EQ(grid->RowCount(), 4);

    const QImage shot = Shot();
    // White pixel: white cell, text half a turn away.
    ColourRange white = Range(shot, grid->CellRect(1, 1));
    EXPECT_EQ(white.bright, qRgb(255, 255, 255));
    // Half a turn adds 128 modulo 256 to each component: 255 becomes 127, and 0 becomes 128 for
    // the black pixel.
    EXPECT_EQ(white.dark, qRgb(127, 127, 127));
    ColourRange black = Range(shot, grid->CellRect(2, 1));
    EXPECT_EQ(black.dark, qRgb(0, 0, 0));
    EXPECT_EQ(black.bright, qRgb(128, 128, 128));
    // The blank fifth column and the blank last row: plain silver.
    for (QRect blank : {grid->CellRect(4, 1), grid->CellRect(2, 3)}) {
        // Columns 1 to 3 and rows 1 and 2 hold the pixels of the 3 by 2 image, which leaves column
        // 4 and row 3 blank.
        const ColourRange r = Range(shot, blank);
        EXPECT_EQ(r.dark, qRgb(192, 192, 192));
        EXPECT_EQ(r.bright, qRgb(192, 192, 192));
    }
    // Headers are "%3d": a one-digit number stands in the third place, so
    // the first two character places stay silver.
    const int digit = QFontMetrics(grid->font()).horizontalAdvance('0');
    // The loop includes column 4: its pixel cells are blank, but its header still carries a
    // number.
    for (int col = 1; col <= 4; ++col) {
        const QRect header = grid->CellRect(col, 0);
        const ColourRange lead =
            Range(shot, QRect(header.left(), header.top(), 1 + 2 * digit - 1, header.height()));
        EXPECT_EQ(lead.dark, qRgb(192, 192, 192)) << col;
        EXPECT_EQ(Range(shot, header).dark, qRgb(0, 0, 0)) << col;
    }
    EXPECT_EQ(Range(shot, grid->CellRect(0, 2)).dark, qRgb(0, 0, 0));
    // The corner where the two header strips meet has no text, so its darkest colour is plain
    // silver.
    EXPECT_EQ(Range(shot, grid->CellRect(0, 0)).dark, qRgb(192, 192, 192));
}

TEST_F(PixelViewer, WheelWidensAndNarrowsColumnsWithinLimits)
{
    std::vector<int> widths;
    for (int i = 0; i < 10; ++i) {
        Wheel(grid->viewport(), 120);
        widths.push_back(grid->DefaultColWidth());
    }
    // Each notch adds 5 to the initial 43, and the eighth reaches the limit of 83, where further
    // notches change nothing.
    EXPECT_EQ(widths, (std::vector<int>{48, 53, 58, 63, 68, 73, 78, 83, 83, 83}));
    // The form's own wheel does the same; half notches add up.
    for (int i = 0; i < 20; ++i) Wheel(form.get(), -60);
    // Two deltas of -60 make one step, so 20 of them take 10 steps of 5: 83 - 50 = 33. The row
    // height stays as it was.
    EXPECT_EQ(form->colWidth, 33);
    EXPECT_EQ(grid->DefaultColWidth(), 33);
    EXPECT_EQ(grid->DefaultRowHeight(), 33);
}

TEST_F(PixelViewer, CenterOnPutsThePixelInTheMiddle)
{
    IntImage img;
    img.Resize(100, 80);
    form->CenterOn(50, 50);  // nothing bound: nothing moves
    EXPECT_EQ(grid->LeftCol(), 1);
    form->BindImage(&img, nullptr);
    Shot();
    // The counts are read after Shot, when the grid has its real size on screen.
    const int v = grid->VisibleColCount();
    const int h = grid->VisibleRowCount();
    ASSERT_GT(v, 2);
    ASSERT_GT(h, 2);

    form->CenterOn(50, 40);
    // The added 1 skips the header column, so pixel 50 sits in column 51.
    EXPECT_EQ(grid->LeftCol() + v / 2, 50 + 1);
    EXPECT_EQ(grid->TopRow() + h / 2, 40 + 1);
    form->CenterOn(0, 0);
    // Column 0 and row 0 are fixed headers, so scrolling stops at 1.
    EXPECT_EQ(grid->LeftCol(), 1);
    EXPECT_EQ(grid->TopRow(), 1);
    // Near the end the last pixel column stays the first visible one at most.
    form->CenterOn(99 + v, 79 + h);
    // Half the visible columns before the target would still lie past the image, so the position
    // is held at column 100, which shows pixel 99.
    EXPECT_EQ(grid->LeftCol(), 100);
    EXPECT_EQ(grid->TopRow(), 80);
}

TEST_F(PixelViewer, DraggingKeepsTheGrabbedCellUnderThePointer)
{
    IntImage img;
    img.Resize(50, 50);
    form->BindImage(&img, nullptr);
    Shot();
    grid->SetLeftCol(10);
    grid->SetTopRow(10);
    // Each cell takes up one pixel more than its width and height, for the grid line.
    const int cw = 43 + 1, rh = 33 + 1;
    QWidget* view = grid->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(3 * cw + 5, 3 * rh + 5));
    EXPECT_TRUE(form->dragging);
    // The anchor is the first scrolled column plus the whole columns between the view's left edge
    // and the pointer, header included: 10 + 3 = 13. Moves subtract the same kind of offset, so
    // the header cancels out.
    EXPECT_EQ(form->anchorCol, 13);
    EXPECT_EQ(form->anchorRow, 13);
    // Two columns to the left and one row down: the cells follow.
    QMouseEvent move(QEvent::MouseMove, QPointF(1 * cw + 5, 4 * rh + 5),
                     view->mapToGlobal(QPointF(1 * cw + 5, 4 * rh + 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    // The pointer is now 1 column and 4 rows from the corner, so the grid scrolls to 13 - 1 = 12
    // and 13 - 4 = 9.
    QApplication::sendEvent(view, &move);
    EXPECT_EQ(grid->LeftCol(), 12);
    EXPECT_EQ(grid->TopRow(), 9);
    // Far beyond the edges: first and last scrollable cells.
    form->StringGrid1MouseMove(1000 * cw, -1000 * rh);
    // Dragging right moves the cells right, towards column 1; dragging up ends at row 50, the last
    // one with pixels.
    EXPECT_EQ(grid->LeftCol(), 1);
    EXPECT_EQ(grid->TopRow(), 50);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(form->dragging);
    form->StringGrid1MouseMove(0, 0);  // not dragging: nothing moves
    EXPECT_EQ(grid->LeftCol(), 1);
}

TEST_F(PixelViewer, SavesTheSelectionAsText)
{
    const std::string path =
        ::testing::TempDir() + "pixelvalues" + std::to_string(::getpid()) + ".csv";
    std::vector<FileDialogRequest> asked;
    std::string answer = path;
    SetSaveDialogHook([&](const FileDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });

    // Nothing bound: no question, no file.
    std::remove(path.c_str());
    // The file was removed first, so one left by an earlier run cannot pass for output of this
    // click.
    form->Button1Click();
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(std::ifstream(path).good());

    Int3chImage img;
    img.Resize(4, 4);
    img.layer[0] = 255;
    img.layer[1] = 128;
    img.layer[2] = 0;
    // Right and bottom are exclusive: columns 1 and 2 of rows 2 and 3, four pixels in all.
    img.selection = Rect{1, 2, 3, 4};
    form->BindImage(&img, nullptr);

    form->PopMenuTextOutClick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save Pixel Values as \".csv\"");
    EXPECT_EQ(asked[0].fileName, "PixelValues");
    EXPECT_EQ(asked[0].filter, "*.csv");
    EXPECT_EQ(asked[0].defaultExt, "csv");
    // Channel texts are joined by spaces, each pixel ends with a comma and a space, and each row
    // with a line feed.
    EXPECT_EQ(ReadFile(path), "255 128   0, 255 128   0, \n255 128   0, 255 128   0, \n");

    // The menu item runs the same command, with the formats and channels of
    // the panel; the dialog proposes the last name chosen.
    form->ComboBox1->setCurrentIndex(1);
    form->CheckBox2->setChecked(false);
    form->CheckBox3->setChecked(false);
    form->PopMenuTextOut->trigger();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].fileName, path);
    // Channels switched off leave their separating spaces behind, hence the two spaces after FF.
    EXPECT_EQ(ReadFile(path), "  FF  ,   FF  , \n  FF  ,   FF  , \n");

    // Left equals right and top equals bottom, so the selection holds no pixels.
    img.selection = Rect{2, 2, 2, 2};
    form->Button1Click();
    EXPECT_EQ(ReadFile(path), "");

    // Cancelling leaves the file alone.
    img.selection = Rect{0, 0, 1, 1};
    answer.clear();
    // The selection now holds one pixel, so a save that went ahead in spite of the cancel would
    // change the file.
    form->Button1Click();
    EXPECT_EQ(ReadFile(path), "");
    std::remove(path.c_str());
}

TEST_F(PixelViewer, FailedExportShowsTheFileAndTheReason)
{
    const std::string path =
        ::testing::TempDir() + "no-such-folder-" + std::to_string(::getpid()) + "/values.csv";
    SetSaveDialogHook([&](const FileDialogRequest&) { return path; });
    std::vector<std::string> shown;
    SetExceptionDisplay([&](const std::string& message) { shown.push_back(message); });
    Int3chImage img;
    img.Resize(2, 2);
    form->BindImage(&img, nullptr);
    form->Button1Click();
    // Reset before the assertion, which may leave the test early: the display refers to the local
    // list, and TearDown does not clear it.
    SetExceptionDisplay(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Cannot save \"" + path + "\": " + std::strerror(ENOENT) + ".");
}

TEST_F(PixelViewer, PlacesItselfBesideTheMainWindow)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    TFormDump fresh;
    // QRect::right() is the last pixel inside, so one more gives the edge where the area ends.
    EXPECT_EQ(fresh.frameGeometry().right() + 1, area.left() + area.width());
    EXPECT_EQ(fresh.frameGeometry().top(), area.top());

    // Other tool windows on screen would take the room beside the main window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::Tool && w != form.get()) w->hide();
    QWidget main;
    main.setGeometry(area.left() + 10, area.top() + 20, 200, 100);
    main.show();
    SetMainWindowWidget(&main);
    form->FormShow();
    EXPECT_EQ(form->frameGeometry().left(), main.frameGeometry().right() + 1);
    EXPECT_EQ(form->frameGeometry().top(), main.frameGeometry().top());
    // Not beyond the work area's right edge: with no room on the right, at
    // the main window's other side rather than over it.
    main.move(area.left() + area.width() - 250, area.top() + 20);
    // Only 50 pixels remain to the right of the main window, too few for a form 465 wide, so it
    // has to go to the left.
    form->show();
    EXPECT_TRUE(area.contains(form->frameGeometry()));
    EXPECT_FALSE(form->frameGeometry().intersects(main.frameGeometry()));
    EXPECT_EQ(form->frameGeometry().top(), main.frameGeometry().top());
    form->hide();
    // The main widget is a local and is gone before TearDown runs, so the global pointer is
    // cleared here.
    SetMainWindowWidget(nullptr);
}

TEST(ToolWindows, AreMadeOnceAndCanBeRemade)
{
    // Starts from a known state, since the windows are global and may already exist.
    DestroyToolWindows();
    EXPECT_EQ(FormDump, nullptr);
    CreateToolWindows();
    TFormDump* first = FormDump;
    ASSERT_NE(first, nullptr);
    CreateToolWindows();
    // A second call must keep the existing window, or pointers to it held elsewhere would dangle.
    EXPECT_EQ(FormDump, first);
    DestroyToolWindows();
    EXPECT_EQ(FormDump, nullptr);
    CreateToolWindows();
    // Compared with null and not with the first pointer, because a new window may get the freed
    // address again.
    EXPECT_NE(FormDump, nullptr);
    DestroyToolWindows();
}
