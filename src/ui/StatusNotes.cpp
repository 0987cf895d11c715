/*
 * Shows short notes in the main window's status bar and picks the text that explains a refused
 * colour command. The refusal functions change nothing and do not test whether the command could
 * have worked: they presume it was refused and look for the likeliest reason.
 */
#include "ui/StatusNotes.h"

#include "color/ColorSpace.h"
#include "model/Image.h"
#include "ui/Seams.h"

#include <QMainWindow>
#include <QStatusBar>

namespace {
// Long enough to be read after a glance away from the window.
constexpr int kNoteMilliseconds = 10000;
}  // namespace

const char* const kNoSpectrumNote = "No spectrum yet: press Forward first";
const char* const kNoPictureNote = "No picture yet: open one first";
const char* const kNoClipboardPictureNote = "The clipboard holds no picture to paste";

void ShowStatusNote(const QString& text)
{
    // The cast gives null for a null pointer too, which covers the time before the main window is
    // registered.
    if (auto* main = qobject_cast<QMainWindow*>(MainWindowWidget()))
        main->statusBar()->showMessage(text, kNoteMilliseconds);
}

bool HoldsSamples(const Image* image) { return image && image->Width() > 0 && image->Height() > 0; }

namespace {
QString ColourRefusal(const Image* image, ColorSpaceId from, ColorSpaceId to)
{
    if (!image) return kNoPictureNote;
    const ColorSpaceId space = image->ColorSpace();
    // Tested before the target, so a grey image gets its own reason and not the general one.
    if (space == ColorSpaceId::OneChannel) return "A grey image has no colours to convert";
    const QString target = ColorSpaceName(to);
    if (space == to) return "The image is in " + target + " already";
    return "Only an image in " + QString(ColorSpaceName(from)) + " converts to " + target;
}
}  // namespace

QString ToRgbRefusal(const Image* image)
{
    return ColourRefusal(image, ColorSpaceId::YCrCb, ColorSpaceId::RGB);
}

QString ToYCrCbRefusal(const Image* image)
{
    return ColourRefusal(image, ColorSpaceId::RGB, ColorSpaceId::YCrCb);
}

QString ToGreyRefusal(const Image* image)
{
    if (!image) return kNoPictureNote;
    if (image->ColorSpace() == ColorSpaceId::OneChannel) return "The image is grey already";
    // Reached by elimination: the sample kind itself is not looked at here.
    return "Only a picture of whole-number samples converts to grey";
}
