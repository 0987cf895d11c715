// A picture holds one graphic: a bitmap assigned to it, a picture decoded
// from a file, or an image taken from the clipboard.
#pragma once

#include "model/DecodedPicture.h"
#include "platform/Bitmap.h"

#include <QImage>
#include <cstdint>
#include <stdexcept>
#include <string>

// Why a picture file could not be loaded. The message names the file and the
// reason in words a user understands.
class PictureLoadError : public std::runtime_error {
public:
    enum class Reason { Missing, Unreadable, Unsupported, Damaged, TooLarge };

    PictureLoadError(Reason reason, const std::string& fileName, const std::string& message)
        : std::runtime_error(message), reason_(reason), fileName_(fileName)
    {
    }
    Reason GetReason() const { return reason_; }
    const std::string& FileName() const { return fileName_; }

private:
    Reason reason_;
    std::string fileName_;
};

// The error for a file whose decoder found its data missing, cut short or
// corrupt; detail says what, in the decoder's words where it has any.
PictureLoadError DamagedPictureError(const std::string& fileName, const std::string& detail);

class Picture {
public:
    // Pictures are refused when opening them (the decoded picture, the
    // integer channels made from it and their display together) would take
    // more than this, or more than half of the memory the machine can give
    // at the time, so that a small file claiming an absurd size fails cleanly
    // instead of exhausting memory.
    static constexpr int kAllocationLimitMiB = 4096;

    // The most pixels a picture opened now may have under that limit.
    static std::uint64_t MaxOpenPixels();
    // Throws PictureLoadError (TooLarge, naming the file and the sizes) when
    // a picture of these extents may not be opened now.
    static void RefuseWhenTooLarge(const std::string& fileName, std::uint64_t width,
                                   std::uint64_t height);

    int Width() const { return holdsBitmap_ ? bitmap_.Width() : graphic_.width(); }
    int Height() const { return holdsBitmap_ ? bitmap_.Height() : graphic_.height(); }
    bool Empty() const { return holdsBitmap_ ? bitmap_.Empty() : graphic_.isNull(); }

    // The picture keeps its own copy of what is assigned (copy-on-write, so
    // assigning is cheap and later changes to the source do not reach it).
    void Assign(const Bitmap& bitmap);
    void Assign(const QImage& graphic);
    void Clear();

    // Decodes a GIF, PNG, JPEG (.jpg/.jpeg), BMP or TIFF (.tif/.tiff) file as
    // the type its first bytes show, whichever of the five its extension
    // names; the file name is UTF-8. Throws PictureLoadError, leaving the
    // picture as it was, when the file is missing, not a regular file,
    // unreadable, of another type, damaged or too large.
    void LoadFromFile(const std::string& fileName);

    // The same checks, then JPEG, GIF and the common BMP files are decoded
    // straight into the picture's red, green and blue channels (0 .. 255),
    // without a drawable graphic in between; returns false, having decoded
    // nothing, for the others, which LoadFromFile decodes. Throws as
    // LoadFromFile does, leaving the picture as it was.
    static bool DecodeToChannels(const std::string& fileName, DecodedPicture& picture);

    // The graphic as held, for drawing; it may carry transparency.
    const QImage& Graphic() const { return holdsBitmap_ ? bitmap_.Image() : graphic_; }
    // The same with at least rows [top, bottom) ready, for drawing part of
    // a bitmap whose rows are made on demand.
    const QImage& GraphicRows(int top, int bottom) const
    {
        return holdsBitmap_ ? bitmap_.ImageRows(top, bottom) : graphic_;
    }

    // The picture as a 32-bit bitmap to draw on. A graphic of another kind is
    // turned into one first (transparent areas white) and stays so.
    Bitmap& GetBitmap();

private:
    Bitmap bitmap_;
    QImage graphic_;
    bool holdsBitmap_ = false;
};
