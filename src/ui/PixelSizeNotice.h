// Word that an image's pixel size has been set, for the windows that read
// that image's frequencies in its unit (the profile, the mask panel, the
// equalizer's gain curve). The document does not tell its listeners of a new
// pixel size, so the window that sets one announces it here.
#pragma once

#include <QObject>

class Image;

class PixelSizeNotice : public QObject {
    Q_OBJECT
signals:
    // `image` now has another pixel size.
    void Changed(const Image* image);
};

// The one notice of the program.
PixelSizeNotice& PixelSizeNotices();
