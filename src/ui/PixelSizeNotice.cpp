/*
 * Holds the one notice object, built on the first call.
 */
#include "ui/PixelSizeNotice.h"

PixelSizeNotice& PixelSizeNotices()
{
    static PixelSizeNotice notice;
    return notice;
}
