// Full-precision TIFF files: one or three channels of 32-bit signed integer,
// 32-bit float or complex (two 32-bit floats) samples, one layout per image
// kind, which the readers also take from 8- and 16-bit signed, 32-bit
// unsigned, 64-bit float and complex-of-double files; and 16-bit unsigned
// pictures, read at their full depth. The readers
// take strips or tiles, pixel-interleaved or one plane per sample. Every function opens its file,
// does its work and closes it again. All of them return 0 for success and -1 for failure; a null
// file name is taken as the empty name.
#pragma once

#include "model/Array2D.h"

#include <cstdint>
#include <string>

class Image;
struct DecodedPicture;

// Largest image the readers take: extents a file claims beyond these are
// refused before anything is allocated.
//  - at most 2^31 samples per channel (every extent also fits an int);
//  - the channels together at most half of the memory the machine can give;
//  - an uncompressed file must hold every byte its strips claim, and a
//    compressed one must decode to every row before channels are allocated.
// Only regular files are opened: a pipe or device is refused unopened.
constexpr std::uint64_t kTiffMaxSamplesPerChannel = std::uint64_t(1) << 31;

// SamplesPerPixel and SampleFormat of the file's first image; -1 when the
// file cannot be opened or lacks either tag.
int ReadTiffSampleInfo(const char* fileName, std::uint16_t& samplesPerPixel,
                       std::uint16_t& sampleFormat);

// What the samples of the file's first image are (the defaults of the
// format for tags the file lacks).
struct TiffSampleLayout {
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t sampleFormat = 1;  // SAMPLEFORMAT_UINT
    std::uint16_t bitsPerSample = 1;
};
int ReadTiffLayout(const char* fileName, TiffSampleLayout& layout);
// "16-bit signed samples in 5 channels", for messages.
std::string TiffLayoutText(const TiffSampleLayout& layout);
// Unsigned samples of up to 16 bits: a picture, whatever its channels.
bool IsPictureLayout(const TiffSampleLayout& layout);

// The image kind (1 to 6) whose channels take the file's samples (one or
// three of them per pixel): integer kinds for 8-, 16- and 32-bit signed and
// 32-bit unsigned samples, float kinds for 32- and 64-bit floats, complex
// kinds for complex numbers of either; 0 when it has none of them (or cannot
// be read): such files are left to the general picture loader.
int TiffKind(const TiffSampleLayout& layout);
int TiffKind(const char* fileName);
inline int TiffKind(const std::string& fileName) { return TiffKind(fileName.c_str()); }

// How a file's samples came into the channels: exactly, rounded (doubles
// to float), or not at all (unsigned values beyond the largest int).
enum class TiffSampleFit { Exact, Rounded, OutOfRange };

// Reads the file into the image's channels by the image's kind, its image
// description (empty without one) into the image's fileNote, and the white
// level of the picture a spectrum was made from into sourceWhiteLevel (255
// when the file does not give one), then selects the whole image, whether
// reading worked or not. A null image gives -1. `fit`, when given, tells how
// the samples arrived.
int LoadTiff(Image* image, const char* fileName);
int LoadTiff(Image* image, const char* fileName, TiffSampleFit* fit);
inline int LoadTiff(Image* image, const std::string& fileName)
{
    return LoadTiff(image, fileName.c_str());
}

// Writes the image in the layout of its kind, with its fileNote as the image
// description unless the note is empty; a spectrum whose sourceWhiteLevel is
// not 255 carries it. A null image gives -1 and no file.
int SaveTiff(Image* image, const char* fileName);
inline int SaveTiff(Image* image, const std::string& fileName)
{
    return SaveTiff(image, fileName.c_str());
}

// Writers: the extents are those of channel 0; channels 1 and 2 must be at
// least as large, and the image must not be empty (otherwise -1 and no
// file). The file is written beside the target and renamed over it once
// complete, so a failure leaves an existing file as it was; the reason of a
// failure is in LastFileError() (fileio/AtomicFile.h).
int WriteTiffInt(const Array2D<int>& c0, const char* fileName);
int WriteTiffFlt(const Array2D<float>& c0, const char* fileName);
int WriteTiffCmplx(const Array2D<ComplexFlt>& c0, const char* fileName);
int WriteTiffInt3ch(const Array2D<int>& c0, const Array2D<int>& c1, const Array2D<int>& c2,
                    const char* fileName);
int WriteTiffFlt3ch(const Array2D<float>& c0, const Array2D<float>& c1, const Array2D<float>& c2,
                    const char* fileName);
int WriteTiffCmplx3ch(const Array2D<ComplexFlt>& c0, const Array2D<ComplexFlt>& c1,
                      const Array2D<ComplexFlt>& c2, const char* fileName);
// A picture as it is shown, 8 bits per sample in RGB: the layout every
// picture viewer reads, unlike the full-precision kinds above.
int WriteTiffRgb8(const Array2D<unsigned char>& r, const Array2D<unsigned char>& g,
                  const Array2D<unsigned char>& b, const char* fileName);

// Readers: a file whose tags do not fit the layout, whose extents are
// refused or whose samples cannot all be read gives -1 and leaves the
// channels untouched; on success the channels take the file's extents.
int ReadTiffInt(Array2D<int>& c0, const char* fileName);
int ReadTiffFlt(Array2D<float>& c0, const char* fileName);
int ReadTiffCmplx(Array2D<ComplexFlt>& c0, const char* fileName);
int ReadTiffInt3ch(Array2D<int>& c0, Array2D<int>& c1, Array2D<int>& c2, const char* fileName);
int ReadTiffFlt3ch(Array2D<float>& c0, Array2D<float>& c1, Array2D<float>& c2,
                   const char* fileName);
int ReadTiffCmplx3ch(Array2D<ComplexFlt>& c0, Array2D<ComplexFlt>& c1, Array2D<ComplexFlt>& c2,
                     const char* fileName);

// Pictures: unsigned samples (SampleFormat unsigned or absent). Grey
// (MinIsBlack) or RGB samples of 8 or 16 bits, each possibly followed by an
// extra sample, are read at their depth: 16-bit grey into one channel,
// 16-bit colour into three channels of 0 .. 65535, 8-bit grey or colour into
// three channels of 0 .. 255. Every other layout libtiff can draw (palettes,
// bilevel, min-is-white, YCbCr, CMYK, other depths) is drawn through its RGBA
// interface into three channels of 0 .. 255. An alpha sample shows the pixels
// over white; another extra sample is ignored.
// ReadTiffPictureExtents tells whether the file is such a picture and its
// extents. ReadTiffPicture reads it; it gives -1, leaving the picture as it
// was, for a file of another layout or one whose samples cannot all be read,
// within the same bounds as the readers above.
bool ReadTiffPictureExtents(const char* fileName, std::uint32_t& width, std::uint32_t& height);
int ReadTiffPicture(const char* fileName, DecodedPicture& picture);
