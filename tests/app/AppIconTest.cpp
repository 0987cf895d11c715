// The program's icon is built into the program: every rendered size loads at
// its own dimensions, and the version box shows it.
#include "ui/Unit1.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <gtest/gtest.h>

TEST(AppIcon, EveryRenderedSizeIsBuiltIn)
{
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        QImage icon(QString(":/icons/ondelle-%1.png").arg(size));
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.width(), size);
        EXPECT_EQ(icon.height(), size);
        // Not a blank square: the corners are transparent, the centre is drawn.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }
}

TEST(AppIcon, VersionBoxShowsTheProgramIcon)
{
    TAboutBox box;
    const QPixmap shown = box.ProgramIcon->pixmap();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(
        shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
        QImage(":/icons/ondelle-48.png").convertToFormat(QImage::Format_ARGB32_Premultiplied));
}
