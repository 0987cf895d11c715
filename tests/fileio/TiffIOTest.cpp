/*
 * Checks the TIFF reader and writer from both sides: files saved by SaveTiff are inspected through
 * libtiff's own API, and files made with libtiff, by a Python script or byte by byte are handed to
 * the readers. Samples are compared as bits, so a swapped channel, byte or NaN payload shows up. A
 * Layout describes a well-formed file and goes through SegmentBytes and WriteWithLibtiff; a list
 * of Entry values describes a malformed one and goes through BuildTiff. Tests of refused input
 * fill the target with known values before the call and check afterwards that they survived.
 * Random data comes from generators with constant seeds, so a failing run can be repeated.
 */
#include "fileio/TiffIO.h"

#include "TempFolder.h"
#include "model/DecodedPicture.h"
#include "model/Image.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <type_traits>

namespace {

// Fills every sample with random bits, so that any byte moved to the wrong
// place or channel shows, then puts awkward values at the first samples.
template <class T> void FillRandomBits(Array2D<T>& a, std::mt19937& rng)
{
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // Two draws give 8 bytes, enough for the largest element used here, a complex of two
            // floats. A 4-byte element copies only the first word, but both draws are consumed all
            // the same. The braces fix the order of the two calls, so one seed gives one sequence.
            std::uint32_t bits[2] = {std::uint32_t(rng()), std::uint32_t(rng())};
            std::memcpy(&a[y][x], bits, sizeof(T));
        }
}

// Overwrites the first samples in row order with values that a careless conversion would alter.
// The array needs at least as many samples as there are values: four for int and float, three for
// complex. The 1 x 4 image just suffices, with one value in each row.
template <class T> void PutAwkwardValues(Array2D<T>& a)
{
    std::vector<T> values;
    // The choice is made at compile time because the value lists have different types; the
    // branches that do not match T are discarded and need not compile for it.
    if constexpr (std::is_same_v<T, int>) {
        values = {-1, INT_MIN, INT_MAX, 0};
    } else {
        // Quiet NaN with payload, negative signalling NaN, -0, smallest denormal.
        const std::uint32_t bits[] = {0x7fc12345u, 0xff800001u, 0x80000000u, 0x00000001u};
        // Copying the bytes gives the floats exactly these bit patterns. Assigning the integers
        // would convert them as numbers, and the NaN payloads and the sign of zero would be lost.
        float f[4];
        std::memcpy(f, bits, sizeof f);
        if constexpr (std::is_same_v<T, float>)
            values = {f[0], f[1], f[2], f[3]};
        else
            values = {ComplexFlt(1.0f, -2.0f), ComplexFlt(f[0], f[1]), ComplexFlt(f[2], f[3])};
    }
    // The index is split into row and column. With width 1, value 2 goes to row 2, column 0; with
    // width 682 it goes to row 0, column 2.
    for (std::size_t i = 0; i < values.size(); ++i)
        a[int(i / std::size_t(a.width))][int(i % std::size_t(a.width))] = values[i];
}

// Compares bytes instead of values, because == calls a NaN unequal to itself and -0 equal to 0.
// The extents are compared first, since the row loop reads both arrays with the size of a.
template <class T> bool SameBits(const Array2D<T>& a, const Array2D<T>& b)
{
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a[y], b[y], std::size_t(a.width) * sizeof(T)) != 0) return false;
    return true;
}

// Opens a file as it lies on disk: without strip chopping, libtiff reports
// the strips and RowsPerStrip the file really has.
struct RawTiff {
    // The c in the mode string switches strip chopping off for this handle. The handle is null
    // when the open fails, so a test asserts tif before it passes it to libtiff.
    explicit RawTiff(const std::string& path) : tif(TIFFOpen(path.c_str(), "rc")) {}
    ~RawTiff()
    {
        // TIFFClose needs a real handle, and the destructor also runs after a failed open, when
        // the test has already left through its assertion.
        if (tif) TIFFClose(tif);
    }
    TIFF* tif;
};

// Keeps libtiff's messages about deliberately broken files off the test output.
class QuietLibtiff {
public:
    // libtiff keeps one handler of each sort for the whole process, and setting one returns the
    // one before it. A null handler silences the messages. The old handlers are kept so that later
    // tests print their messages again.
    QuietLibtiff() : error_(TIFFSetErrorHandler(nullptr)), warning_(TIFFSetWarningHandler(nullptr))
    {
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT,
    // which returns from the test body.
    ~QuietLibtiff()
    {
        TIFFSetErrorHandler(error_);
        TIFFSetWarningHandler(warning_);
    }

private:
    TIFFErrorHandler error_;
    TIFFErrorHandler warning_;
};

// ---------------------------------------------------------------------------
// Round trips of the six kinds

template <class K> class TiffRoundTrip : public ::testing::Test {
};
using ImageKinds =
    ::testing::Types<IntImage, FltImage, CmplxImage, Int3chImage, Flt3chImage, Cmplx3chImage>;
// Instantiates the typed tests once for each kind in the list, so the code in their bodies has to
// compile for one and three channels and for int, float and complex elements.
TYPED_TEST_SUITE(TiffRoundTrip, ImageKinds);

// Saves an image of random bits, checks the strip structure on disk, then loads it into an image
// of another size. Widths 682 and 683 matter for three 4-byte channels: 682 x 12 is 8184 bytes a
// row and 683 x 12 is 8196, either side of the 8192 bytes libtiff aims at when it splits strips.
TYPED_TEST(TiffRoundTrip, KeepsEverySampleBitForBit)
{
    // Widths around libtiff's own strip splitting when it reads one big strip.
    // 700 x 501 is written in several bands of rows, the last one short.
    std::vector<std::pair<int, int>> sizes = {{1, 4}, {682, 4}, {683, 4}, {1920, 4}, {700, 501}};
    if (std::is_same_v<TypeParam, Int3chImage>) sizes.push_back({200, 100});
    TempFolder folder;
    // Seeding with the kind number gives each kind its own data and still the same data on every
    // run.
    std::mt19937 rng(TypeParam::kKind);
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        // The name is the same for every size, so each save after the first also has to replace an
        // existing file, which may be longer than the new one.
        const std::string path = folder.Path("image.tif");
        TypeParam image;
        image.Resize(width, height);
        for (auto& channel : image.layer) FillRandomBits(channel, rng);
        // Must follow the random fill, which would otherwise overwrite these values.
        PutAwkwardValues(image.layer[0]);
        ASSERT_EQ(SaveTiff(&image, path), 0);
        EXPECT_EQ(TiffKind(path), TypeParam::kKind);
        {
            // The inner block closes libtiff's handle before the file is opened again by LoadTiff
            // below.
            RawTiff raw(path);
            ASSERT_TRUE(raw.tif);
            EXPECT_EQ(TIFFNumberOfStrips(raw.tif), 1u);
            // The first factor is widened to 64 bits, and with it the whole product. For three int
            // channels of 700 x 501 the strip has 700 x 501 x 4 x 3 = 4208400 bytes.
            EXPECT_EQ(TIFFGetStrileByteCount(raw.tif, 0), std::uint64_t(width) * height *
                                                              sizeof(image.layer[0][0][0]) *
                                                              TypeParam::kChannels);
        }

        TypeParam back;
        // The target starts with another size and a partial selection, so the checks below pass
        // only if loading resizes the channels and resets the selection as well.
        back.Resize(3, 2);
        back.selection = Rect{1, 1, 2, 2};
        ASSERT_EQ(LoadTiff(&back, path), 0);
        for (int c = 0; c < TypeParam::kChannels; ++c)
            EXPECT_TRUE(SameBits(image.layer[c], back.layer[c])) << "channel " << c;
        // The right and bottom edges are exclusive: a selection of the whole image ends at width
        // and height, not at the last column and row.
        EXPECT_EQ(back.selection.right, width);
        EXPECT_EQ(back.selection.bottom, height);
    }
}

// Pins down the layout on disk, since other programs depend on the tags and not only on the
// samples. The sample values do not matter here, so a constant fill is enough.
TYPED_TEST(TiffRoundTrip, WritesNineTagsAndOneStripWithoutRowsPerStrip)
{
    using Element = typename TypeParam::Element;
    const std::uint16_t channels = TypeParam::kChannels;
    // The tag follows the element type and not the channel count: any element that is neither int
    // nor float is taken as complex.
    const std::uint16_t format = std::is_same_v<Element, int>     ? SAMPLEFORMAT_INT
                                 : std::is_same_v<Element, float> ? SAMPLEFORMAT_IEEEFP
                                                                  : SAMPLEFORMAT_COMPLEXIEEEFP;
    TempFolder folder;
    const std::string path = folder.Path("layout.tif");
    TypeParam image;
    image.Resize(1920, 7);
    image.Fill(3);
    ASSERT_EQ(SaveTiff(&image, path), 0);

    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4),
              (std::vector<unsigned char>{'I', 'I', 42, 0}));  // classic, little-endian

    RawTiff raw(path);
    ASSERT_TRUE(raw.tif);
    // Width and height are read into 32-bit variables and the tags in the table below into 16-bit
    // ones. TIFFGetField writes through an untyped pointer, so a variable of the wrong size would
    // be overrun or only partly filled.
    std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
    EXPECT_TRUE(TIFFGetField(raw.tif, TIFFTAG_IMAGEWIDTH, &width));
    EXPECT_TRUE(TIFFGetField(raw.tif, TIFFTAG_IMAGELENGTH, &height));
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 7u);
    const std::pair<ttag_t, std::uint16_t> shortTags[] = {
        {TIFFTAG_COMPRESSION, COMPRESSION_NONE},
        {TIFFTAG_PHOTOMETRIC, channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK},
        {TIFFTAG_SAMPLESPERPIXEL, channels},
        {TIFFTAG_BITSPERSAMPLE, std::uint16_t(8 * sizeof(Element))},
        {TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG},
        {TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT},
        {TIFFTAG_SAMPLEFORMAT, format},
    };
    for (const auto& [tag, expected] : shortTags) {
        // Starting from 0 in each round keeps the value of the previous tag from passing for this
        // one when the tag is missing.
        std::uint16_t value = 0;
        EXPECT_TRUE(TIFFGetField(raw.tif, tag, &value)) << "tag " << tag;
        EXPECT_EQ(value, expected) << "tag " << tag;
    }
    // TIFFGetField reports only tags that were set in the file and, unlike TIFFGetFieldDefaulted,
    // does not fill in a default. False therefore means that the tag is absent.
    EXPECT_FALSE(TIFFGetField(raw.tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip));
    EXPECT_EQ(TIFFNumberOfStrips(raw.tif), 1u);
    // The single strip holds the whole image: 1920 x 7 x 4 = 53760 bytes for one int channel, and
    // 1920 x 7 x 3 x 8 = 322560 for three complex ones.
    EXPECT_EQ(TIFFGetStrileByteCount(raw.tif, 0), 1920u * 7u * channels * sizeof(Element));
}

// Looks at the bytes in the file without any reader in between. A round trip alone would not
// notice a writer and a reader that both swap bytes or both swap real and imaginary parts.
TEST(TiffWriter, WritesSamplesAsTheyLieInMemory)
{
    TempFolder folder;
    IntImage ints;
    ints.Resize(2, 1);
    ints.layer[0][0][0] = -1;
    // Four different bytes make the order visible: least significant first, they lie as 04 03 02
    // 01.
    ints.layer[0][0][1] = 0x01020304;
    CmplxImage spectrum;
    spectrum.Resize(1, 1);
    spectrum.layer[0][0][0] = ComplexFlt(1.0f, -2.0f);

    const struct {
        // The base class pointer lets one loop save both kinds; SaveTiff has to find out the kind
        // behind it.
        Image* image;
        std::vector<unsigned char> samples;
    } cases[] = {
        {&ints, {0xff, 0xff, 0xff, 0xff, 0x04, 0x03, 0x02, 0x01}},
        {&spectrum, {0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0xc0}},  // 1.0f then -2.0f
    };
    for (const auto& c : cases) {
        const std::string path = folder.Path("samples.tif");
        ASSERT_EQ(SaveTiff(c.image, path), 0);
        // Declared outside the block because the handle is closed before the bytes are read, while
        // the offset is still needed after that.
        std::uint64_t offset = 0;
        {
            RawTiff raw(path);
            ASSERT_TRUE(raw.tif);
            // The position of the samples is taken from the file's own tag, so the test does not
            // depend on whether the directory comes before or after them.
            offset = TIFFGetStrileOffset(raw.tif, 0);
        }
        const std::vector<unsigned char> bytes = ReadFileBytes(path);
        // Guards the iterators below: an offset near or past the end would otherwise form a range
        // outside the vector.
        ASSERT_LE(offset + c.samples.size(), bytes.size());
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + long(offset),
                                             bytes.begin() + long(offset + c.samples.size())),
                  c.samples);
    }
}

// Each refusal has to return -1 and leave no file behind, so the checks for the path follow the
// calls directly. A file created by one call would make the later checks fail too.
TEST(TiffWriter, RefusesWhatItCannotWrite)
{
    TempFolder folder;
    const std::string path = folder.Path("refused.tif");
    // Only the middle channel is too small, so a check that compared just the first and last
    // channels would miss it.
    Array2D<int> wide(4, 3), narrow(3, 3);
    EXPECT_EQ(WriteTiffInt3ch(wide, narrow, wide, path.c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(path)) << "a channel smaller than channel 0";
    Array2D<int> empty(5, 0);
    EXPECT_EQ(WriteTiffInt(empty, path.c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(path)) << "an empty image";

    CmplxImage spectrum;
    spectrum.Resize(2, 2);
    EXPECT_EQ(SaveTiff(nullptr, path), -1);
    // The parent folder does not exist, so the file cannot be created even though the image itself
    // can be written.
    EXPECT_EQ(SaveTiff(&spectrum, folder.Path("missing/folder.tif")), -1);
    EXPECT_EQ(SaveTiff(&spectrum, nullptr), -1);
    EXPECT_FALSE(std::filesystem::exists(path));

    // A full disk: the failure must not be reported as a saved file.
    QuietLibtiff quiet;
    // On Linux this device opens normally and fails each write with a no-space error. The writer
    // therefore has to notice failed writes, as a check of the open alone would let this one
    // through.
    EXPECT_EQ(SaveTiff(&spectrum, "/dev/full"), -1);
}

// The selection is reset to the whole image even though the load fails, while the image keeps its
// 5 x 4 extent. The expected rectangle is therefore 0, 0, 5, 4, made from the old size.
TEST(TiffReader, LoadSelectsAllEvenWhenReadingFails)
{
    TempFolder folder;
    IntImage image;
    image.Resize(5, 4);
    image.selection = Rect{1, 1, 2, 2};
    QuietLibtiff quiet;
    EXPECT_EQ(LoadTiff(&image, folder.Path("none.tif")), -1);
    EXPECT_EQ(image.selection.left, 0);
    EXPECT_EQ(image.selection.top, 0);
    EXPECT_EQ(image.selection.right, 5);
    EXPECT_EQ(image.selection.bottom, 4);
    EXPECT_EQ(LoadTiff(nullptr, folder.Path("none.tif")), -1);
    // The probe answers 0 for no image kind, and gives the same answer for a file that does not
    // exist and for a null path.
    EXPECT_EQ(TiffKind(folder.Path("none.tif")), 0);
    EXPECT_EQ(TiffKind(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Files of other writers, made here with libtiff itself

struct Layout {
    // Both extents have to be set before the layout is used. The other defaults describe one
    // channel of signed 32-bit samples, uncompressed, in one strip.
    std::uint32_t width = 0, height = 0;
    std::uint16_t samplesPerPixel = 1, bitsPerSample = 32, photometric = PHOTOMETRIC_MINISBLACK;
    // An int and not a 16-bit field, so that -1 can stand for a missing tag. The TIFF standard
    // then treats the samples as unsigned integers.
    int sampleFormat = SAMPLEFORMAT_INT;  // -1: no tag
    std::uint16_t compression = COMPRESSION_NONE, predictor = PREDICTOR_NONE;
    std::uint32_t rowsPerStrip = 0;  // 0: no tag, one strip
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    // tileWidth alone decides between tiles and strips. Whoever sets it must set tileLength as
    // well, because the writing loop steps down the image by that length and would not advance
    // with 0.
    std::uint32_t tileWidth = 0, tileLength = 0;         // 0: strips
    std::uint16_t extraSample = EXTRASAMPLE_UNASSALPHA;  // of 2 or 4 samples per pixel
};

// The bytes of one strip or tile as the file holds it, from the
// pixel-interleaved samples of the whole image: one plane's samples only when
// planes are separate, and zeros where a tile reaches beyond the image.
std::vector<unsigned char> SegmentBytes(const Layout& l, const unsigned char* samples,
                                        std::uint16_t plane, std::uint32_t x0, std::uint32_t y0,
                                        std::uint32_t width, std::uint32_t height)
{
    // Works only for depths that are whole bytes: 24 bits give 3, but 12 would be cut to 1.
    const std::size_t sampleBytes = l.bitsPerSample / 8;
    const bool separate = l.planar == PLANARCONFIG_SEPARATE;
    // With separate planes a segment holds one sample per pixel, that of the plane asked for;
    // otherwise it holds all samples of a pixel side by side.
    const std::uint16_t perPixel = separate ? 1 : l.samplesPerPixel;
    std::vector<unsigned char> out;
    for (std::uint32_t y = y0; y < y0 + height; ++y)
        for (std::uint32_t x = x0; x < x0 + width; ++x)
            for (std::uint16_t s = 0; s < perPixel; ++s) {
                // Only tiles can reach outside, since strips are cut to the image. The index below
                // is still computed there but not used, because for x past the right edge it would
                // land in the next row.
                const bool inside = x < l.width && y < l.height;
                // Index in samples, not bytes. In an image 37 wide with 3 samples per pixel,
                // sample 1 of pixel x 2, y 1 is (1 x 37 + 2) x 3 + 1 = 118, which starts at byte
                // 472 for 32-bit samples.
                const std::size_t at =
                    (std::size_t(y) * l.width + x) * l.samplesPerPixel + (separate ? plane : s);
                for (std::size_t b = 0; b < sampleBytes; ++b)
                    out.push_back(inside ? samples[at * sampleBytes + b] : 0);
            }
    return out;
}

// Writes pixel-interleaved samples in the layout's strips or tiles.
void WriteWithLibtiff(const std::string& path, const Layout& l, const void* samples)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, l.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, l.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar);
    // Compression has to be set before the predictor: in libtiff the Predictor tag belongs to the
    // codecs that support it, such as LZW and Deflate, and is known only once such a codec is
    // chosen.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, l.compression);
    if (l.predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, l.predictor);
    if (l.sampleFormat >= 0) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, l.sampleFormat);
    // Two samples are grey plus one and four are RGB plus one. ExtraSamples says what the
    // additional sample means, for instance whether the colours are already multiplied by it. The
    // tag takes a count and a pointer to the array.
    if (l.samplesPerPixel == 2 || l.samplesPerPixel == 4) {
        const std::uint16_t extra[] = {l.extraSample};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    const auto* bytes = static_cast<const unsigned char*>(samples);
    // Separate planes are written one after the other, each with its own strips or tiles;
    // interleaved samples count as a single plane.
    const std::uint16_t planes = l.planar == PLANARCONFIG_SEPARATE ? l.samplesPerPixel : 1;
    // libtiff's encoders may change what they are given (byte swapping,
    // predictors): each segment is a copy.
    if (l.tileWidth) {
        // The tile size has to be set before the first tile is written, because TIFFComputeTile
        // derives the tile's number from it.
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, l.tileWidth);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, l.tileLength);
        for (std::uint16_t p = 0; p < planes; ++p)
            for (std::uint32_t y = 0; y < l.height; y += l.tileLength)
                for (std::uint32_t x = 0; x < l.width; x += l.tileWidth) {
                    // A tile is passed at full size even at the right and bottom edges. With 16 x
                    // 16 tiles an image 37 wide takes three across, and the last one has 5 columns
                    // of image and 11 of zeros.
                    auto tile = SegmentBytes(l, bytes, p, x, y, l.tileWidth, l.tileLength);
                    ASSERT_GE(TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, p),
                                                   tile.data(), tmsize_t(tile.size())),
                              0);
                }
    } else {
        // Without the tag the single strip covers the whole height, so the loop below runs once
        // per plane.
        const std::uint32_t rows = l.rowsPerStrip ? l.rowsPerStrip : l.height;
        if (l.rowsPerStrip) TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
        for (std::uint16_t p = 0; p < planes; ++p)
            for (std::uint32_t row = 0; row < l.height; row += rows) {
                // The last strip is cut to the rows that remain, unlike a tile: 40 rows at 16 per
                // strip give 16, 16 and 8.
                const std::uint32_t n = std::min(rows, l.height - row);
                auto strip = SegmentBytes(l, bytes, p, 0, row, l.width, n);
                ASSERT_GE(TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, row, p), strip.data(),
                                                tmsize_t(strip.size())),
                          0);
            }
    }
    // Closing writes the directory with the tags and flushes the file, so it is readable only
    // after this call.
    TIFFClose(tif);
}

// Pixel-interleaved samples of three channels, as a file holds them.
template <class T> std::vector<T> Interleave(const Array2D<T>* channels, int count)
{
    // The order is row, then column, then channel, the same as SegmentBytes expects. The extents
    // of channel 0 are used for every channel, so all of them must be equally large.
    std::vector<T> samples;
    for (int y = 0; y < channels[0].height; ++y)
        for (int x = 0; x < channels[0].width; ++x)
            for (int c = 0; c < count; ++c) samples.push_back(channels[c][y][x]);
    return samples;
}

// Writes one integer RGB file and one complex grey file per case, as strips with different row
// counts and codecs. Both are probed first and then read by the reader of their kind, which must
// give back the same bits however the file was cut or packed.
TEST(TiffReader, ReadsStripsAndCompressionsOfOtherWriters)
{
    const struct {
        const char* name;
        std::uint16_t compression, predictor;
        // The strip count is the 40 rows divided by the rows per strip, rounded up: 16 gives 3, 7
        // gives 6, and 1000 gives 1. A value of 0 leaves the tag out and gives one strip.
        std::uint32_t rowsPerStrip, strips;
    } cases[] = {
        {"16 rows per strip", COMPRESSION_NONE, PREDICTOR_NONE, 16, 3},
        {"more rows per strip than rows", COMPRESSION_NONE, PREDICTOR_NONE, 1000, 1},
        {"LZW", COMPRESSION_LZW, PREDICTOR_NONE, 16, 3},
        {"LZW with predictor", COMPRESSION_LZW, PREDICTOR_HORIZONTAL, 7, 6},
        {"Deflate", COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE, 16, 3},
        {"Deflate, one strip, no RowsPerStrip", COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE, 0, 1},
    };
    TempFolder folder;
    std::mt19937 rng(7);
    Array2D<int> ints[3];
    for (auto& channel : ints) {
        channel.Resize(13, 40);
        // Small values, so that the compressors find something to compress.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 13; ++x) channel[y][x] = int(rng() % 5) - 2;
    }
    // One extreme value among the small ones makes the differences of the horizontal predictor
    // wrap around, which decoding has to undo exactly.
    ints[0][0][0] = INT_MIN;
    Array2D<ComplexFlt> spectrum(9, 40);
    // In contrast to the small integers these random bits hardly compress, so the codecs also run
    // on data that may grow.
    FillRandomBits(spectrum, rng);
    const std::vector<int> intSamples = Interleave(ints, 3);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        l.height = 40;
        l.compression = c.compression;
        l.predictor = c.predictor;
        l.rowsPerStrip = c.rowsPerStrip;

        const std::string rgbPath = folder.Path("rgb.tif");
        // The common part of the layout is copied for each of the two files, so the RGB settings
        // do not leak into the grey one.
        Layout rgb = l;
        rgb.width = 13;
        rgb.samplesPerPixel = 3;
        rgb.photometric = PHOTOMETRIC_RGB;
        WriteWithLibtiff(rgbPath, rgb, intSamples.data());
        {
            RawTiff raw(rgbPath);
            ASSERT_TRUE(raw.tif);
            // Confirms that the file really has the strips the case is about; otherwise the read
            // below could pass without having tested them.
            EXPECT_EQ(TIFFNumberOfStrips(raw.tif), c.strips);
        }
        EXPECT_EQ(TiffKind(rgbPath), 4);
        Array2D<int> back[3];
        ASSERT_EQ(ReadTiffInt3ch(back[0], back[1], back[2], rgbPath.c_str()), 0);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_TRUE(SameBits(ints[ch], back[ch])) << "channel " << ch;

        const std::string greyPath = folder.Path("grey.tif");
        Layout grey = l;
        grey.width = 9;
        // A complex sample counts as one sample of 64 bits, the real and imaginary floats
        // together, and not as two samples of 32.
        grey.bitsPerSample = 64;
        grey.sampleFormat = SAMPLEFORMAT_COMPLEXIEEEFP;
        // A single channel needs no interleaving. Passing the array's data directly relies on its
        // rows lying one after another without gaps.
        WriteWithLibtiff(greyPath, grey, spectrum.data);
        EXPECT_EQ(TiffKind(greyPath), 3);
        Array2D<ComplexFlt> spectrumBack;
        ASSERT_EQ(ReadTiffCmplx(spectrumBack, greyPath.c_str()), 0);
        EXPECT_TRUE(SameBits(spectrum, spectrumBack));
    }
}

TEST(TiffReader, ProbeAndAcceptanceFollowTheTags)
{
    const struct {
        const char* name;
        std::uint16_t samplesPerPixel, bitsPerSample, photometric;
        int sampleFormat;
        // The probe and the reader have separate expectations because they may differ: a
        // min-is-white file is probed as kind 1, yet the integer reader refuses it.
        int kind;          // of the probe
        bool intReadable;  // by the one-channel integer reader
        int lastSample;    // as it reads
    } cases[] = {
        {"one int channel", 1, 32, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT, 1, true, 0x01020304},
        {"three float channels", 3, 32, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP, 5, false, 0},
        {"four channels", 4, 32, PHOTOMETRIC_RGB, SAMPLEFORMAT_INT, 0, false, 0},
        {"unsigned integers", 1, 32, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, 1, true,
         0x01020304},
        {"no SampleFormat", 1, 32, PHOTOMETRIC_MINISBLACK, -1, 1, true, 0x01020304},
        // narrower signed samples widen, each byte pair or byte its own sample
        {"16-bit signed", 1, 16, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT, 1, true, 0x0102},
        {"8-bit signed", 1, 8, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT, 1, true, 0x03},
        {"24-bit signed", 1, 24, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT, 0, false, 0},
        // narrower unsigned samples are pictures
        {"16-bit unsigned", 1, 16, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, 0, false, 0},
        {"min-is-white", 1, 32, PHOTOMETRIC_MINISWHITE, SAMPLEFORMAT_INT, 1, false, 0},
    };
    TempFolder folder;
    // 120 words of 32 bits cover the largest case, 6 x 5 pixels of four 32-bit samples. Narrower
    // cases use only the start of this buffer and see the bytes 04 03 02 01 over and over.
    const std::vector<std::uint32_t> samples(6 * 5 * 4, 0x01020304u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path("probe.tif");
        Layout l;
        l.width = 6;
        l.height = 5;
        l.samplesPerPixel = c.samplesPerPixel;
        l.bitsPerSample = c.bitsPerSample;
        l.photometric = c.photometric;
        l.sampleFormat = c.sampleFormat;
        WriteWithLibtiff(path, l, samples.data());
        EXPECT_EQ(TiffKind(path), c.kind);

        // A size and a value that the file does not have, so a refusal that had already resized or
        // overwritten the channel would show.
        Array2D<int> channel(2, 1);
        channel = 77;
        EXPECT_EQ(ReadTiffInt(channel, path.c_str()), c.intReadable ? 0 : -1);
        if (c.intReadable) {
            EXPECT_EQ(channel.width, 6);
            // The last pixel is sample 29. As bytes, 29 modulo 4 is 1, which gives 0x03 from 04 03
            // 02 01. As 16-bit samples, 29 is odd and picks the upper half of a word, 0x0102.
            EXPECT_EQ(channel[4][5], c.lastSample);
        } else {
            // Refused by its tags: the channel is untouched.
            EXPECT_EQ(channel.width, 2);
            EXPECT_EQ(channel[0][1], 77);
        }
    }
}

// A double as the nearest float, infinite beyond float's range.
float NearestFloat(double d)
{
    // Converting a double outside float's range is undefined in C++, so such values are caught
    // first: 1e300 becomes infinity and -1e300 minus infinity. A NaN fails the comparison and
    // reaches the plain conversion, which keeps it a NaN.
    return std::abs(d) > FLT_MAX ? float(std::copysign(INFINITY, d)) : float(d);
}

// The element a sample of the file becomes.
template <class S> auto ElementOf(S sample)
{
    // Each branch returns another type, which works only because if constexpr discards the rest
    // before the return type is deduced. Real samples become float, complex ones ComplexFlt and
    // integers int. An unsigned 32-bit sample has to stay below 2^31 to keep its value.
    if constexpr (std::is_floating_point_v<S>)
        return NearestFloat(sample);
    else if constexpr (std::is_same_v<S, std::complex<double>>)
        return ComplexFlt(NearestFloat(sample.real()), NearestFloat(sample.imag()));
    else if constexpr (std::is_same_v<S, ComplexFlt>)
        return sample;
    else
        return int(sample);
}

// What the file holds of each sample type.
template <class S> struct FileFormat;
// The general template is declared but not defined, so using a sample type that has no
// specialisation here is a compile error and not a wrong tag in the file.
template <> struct FileFormat<std::int8_t> {
    static constexpr int value = SAMPLEFORMAT_INT;
};
template <> struct FileFormat<std::int16_t> {
    static constexpr int value = SAMPLEFORMAT_INT;
};
template <> struct FileFormat<std::uint32_t> {
    static constexpr int value = SAMPLEFORMAT_UINT;
};
template <> struct FileFormat<float> {
    static constexpr int value = SAMPLEFORMAT_IEEEFP;
};
template <> struct FileFormat<double> {
    static constexpr int value = SAMPLEFORMAT_IEEEFP;
};
template <> struct FileFormat<std::complex<double>> {
    static constexpr int value = SAMPLEFORMAT_COMPLEXIEEEFP;
};

// Turns the number given by the probe into an empty image of that kind. A number that is no kind,
// such as 0, gives a null pointer, which the caller has to check.
std::unique_ptr<Image> MakeImageOfKind(int kind)
{
    switch (ImageKind(kind)) {
    case ImageKind::Int:
        return std::make_unique<IntImage>();
    case ImageKind::Float:
        return std::make_unique<FltImage>();
    case ImageKind::Complex:
        return std::make_unique<CmplxImage>();
    case ImageKind::Int3ch:
        return std::make_unique<Int3chImage>();
    case ImageKind::Float3ch:
        return std::make_unique<Flt3chImage>();
    case ImageKind::Complex3ch:
        return std::make_unique<Cmplx3chImage>();
    default:
        return nullptr;
    }
}

// Writes `samples` (pixel-interleaved, `channels` per pixel) in layout `l`,
// opens the file as the kind its probe names and expects every element to be
// the sample converted, arriving as `fit` says.
template <class S>
void ExpectReadBack(const std::string& path, Layout l, int channels, const std::vector<S>& samples,
                    TiffSampleFit fit)
{
    // The layout was passed by value, so the fields derived here from S and the channel count do
    // not change the caller's copy. One layout can serve several sample types in a row.
    l.samplesPerPixel = std::uint16_t(channels);
    l.photometric = channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    l.bitsPerSample = std::uint16_t(8 * sizeof(S));
    l.sampleFormat = FileFormat<S>::value;
    WriteWithLibtiff(path, l, samples.data());
    // The kind comes from the probe and not from S, so a probe that disagrees with the loader or
    // with the expected element type fails this helper.
    std::unique_ptr<Image> image = MakeImageOfKind(TiffKind(path));
    ASSERT_TRUE(image);
    // Starts with the one value that no caller of this helper expects, so a loader that succeeds
    // without setting the result is noticed.
    TiffSampleFit got = TiffSampleFit::OutOfRange;
    ASSERT_EQ(LoadTiff(image.get(), path.c_str(), &got), 0);
    EXPECT_EQ(got, fit);
    // The lambda is compiled for each image kind, while S stays the same. The type check inside
    // keeps the comparison out of the kinds whose element is not what S converts to; meeting such
    // a kind at run time is a failure.
    VisitImage(image.get(), [&](auto& kind) {
        using K = std::remove_reference_t<decltype(kind)>;
        using Want = decltype(ElementOf(S{}));
        if constexpr (!std::is_same_v<typename K::Element, Want>) {
            ADD_FAILURE() << "read as kind " << K::kKind;
        } else {
            ASSERT_EQ(K::kChannels, channels);
            ASSERT_EQ(kind.layer[0].width, int(l.width));
            // Runs through the interleaved samples in step with the three loops, so the loops must
            // keep the order row, column, channel.
            std::size_t at = 0;
            for (std::uint32_t y = 0; y < l.height; ++y)
                for (std::uint32_t x = 0; x < l.width; ++x)
                    for (int c = 0; c < channels; ++c, ++at) {
                        const Want want = ElementOf(samples[at]);
                        const Want element = kind.layer[c][y][x];
                        // Compares bits so that an expected NaN or a negative zero is matched
                        // exactly. The assertion stops at the first wrong element and leaves only
                        // the lambda.
                        ASSERT_EQ(std::memcmp(&element, &want, sizeof want), 0)
                            << "pixel " << x << "," << y << " channel " << c;
                    }
        }
    });
}

// Crosses four layouts with one and three channels and six sample types. At 21 x 11 pixels neither
// the 16 x 16 tiles nor the strips of 3 or 4 rows divide the image evenly, so cut or padded
// segments occur in all layouts but the first.
TEST(TiffReader, ReadsEveryIntegerAndFloatDepthInEveryLayout)
{
    const struct {
        const char* name;
        std::uint16_t planar, compression, predictor;
        std::uint32_t rowsPerStrip, tile;
    } layouts[] = {
        {"one strip", PLANARCONFIG_CONTIG, COMPRESSION_NONE, PREDICTOR_NONE, 0, 0},
        {"strips of 3 rows, planes apart", PLANARCONFIG_SEPARATE, COMPRESSION_NONE, PREDICTOR_NONE,
         3, 0},
        {"LZW strips", PLANARCONFIG_CONTIG, COMPRESSION_LZW, PREDICTOR_NONE, 4, 0},
        {"Deflate tiles, planes apart", PLANARCONFIG_SEPARATE, COMPRESSION_ADOBE_DEFLATE,
         PREDICTOR_NONE, 0, 16},
    };
    TempFolder folder;
    std::mt19937 rng(32);
    // 231 pixels. The sample lists hold three times as many values; with one channel only the
    // first 231 are used.
    const int pixels = 21 * 11;
    // Builds a sample list whose element type is the return type of the generator, so the casts in
    // the calls below decide which file depth is tested.
    auto make = [&](auto sample) {
        using S = decltype(sample(0));
        std::vector<S> samples;
        for (int i = 0; i < 3 * pixels; ++i) samples.push_back(sample(i));
        return samples;
    };
    std::uniform_real_distribution<float> spread(-1e4f, 1e4f);
    const auto int8s = make([&](int) { return std::int8_t(rng()); });
    const auto int16s = make([&](int) { return std::int16_t(rng()); });
    // Clearing the top bit keeps each value within int. A larger one would make the loader refuse
    // the file, which another test covers.
    const auto uint32s = make([&](int) { return std::uint32_t(rng() & 0x7fffffffu); });
    // Every seventh sample, starting with the first, is a denormal float, below the smallest
    // normal value of about 1.2e-38. A conversion that flushed such values to zero would fail the
    // comparison.
    const auto floats = make([&](int i) { return i % 7 ? spread(rng) : 1e-41f; });
    // Doubles that float holds exactly arrive without a note.
    const auto doubles = make([&](int) { return double(spread(rng)); });
    const auto complexes =
        make([&](int) { return std::complex<double>(spread(rng), spread(rng)); });
    for (const auto& layout : layouts) {
        Layout l;
        l.width = 21;
        l.height = 11;
        l.planar = layout.planar;
        l.compression = layout.compression;
        l.predictor = layout.predictor;
        l.rowsPerStrip = layout.rowsPerStrip;
        // One number sets both sides, so the tiles are square, and 0 leaves the file in strips.
        l.tileWidth = l.tileLength = layout.tile;
        for (int channels : {1, 3}) {
            SCOPED_TRACE(std::string(layout.name) + ", channels " + std::to_string(channels));
            const std::string path = folder.Path("depth.tif");
            const TiffSampleFit exact = TiffSampleFit::Exact;
            ExpectReadBack(path, l, channels, int8s, exact);
            ExpectReadBack(path, l, channels, int16s, exact);
            ExpectReadBack(path, l, channels, uint32s, exact);
            ExpectReadBack(path, l, channels, floats, exact);
            ExpectReadBack(path, l, channels, doubles, exact);
            ExpectReadBack(path, l, channels, complexes, exact);
        }
    }
}

TEST(TiffReader, NarrowedSamplesAreNotedOrRefused)
{
    TempFolder folder;
    const std::string path = folder.Path("wide.tif");
    Layout l;
    l.width = 3;
    l.height = 1;
    // A double float cannot hold is rounded to the nearest float and noted;
    // one beyond float's range becomes an infinity; NaN stays NaN unnoted.
    ExpectReadBack(path, l, 1, std::vector<double>{0.1, 1e300, -1e300}, TiffSampleFit::Rounded);
    // 0.5 and 3.0 are exact in float, and the NaN does not count as rounded, so the result stays
    // Exact.
    ExpectReadBack(path, l, 1, std::vector<double>{0.5, NAN, 3.0}, TiffSampleFit::Exact);
    // Only the imaginary part of the first sample, 0.1, is inexact. One such part among all
    // samples is enough to mark the whole file as rounded.
    ExpectReadBack(path, l, 1, std::vector<std::complex<double>>{{1, 0.1}, {2, 0}, {3, 0}},
                   TiffSampleFit::Rounded);

    // An unsigned sample beyond the largest int is no integer image's.
    const std::vector<std::uint32_t> big = {1, 0x80000000u, 3};
    // The calls above worked on copies, so l still has its defaults of one 32-bit channel and only
    // the sample format needs to change.
    l.sampleFormat = SAMPLEFORMAT_UINT;
    WriteWithLibtiff(path, l, big.data());
    IntImage image;
    image.Resize(2, 2);
    // Starts as Exact to show that the loader sets the reason even when it returns -1.
    TiffSampleFit fit = TiffSampleFit::Exact;
    EXPECT_EQ(LoadTiff(&image, path.c_str(), &fit), -1);
    EXPECT_EQ(fit, TiffSampleFit::OutOfRange);
    EXPECT_EQ(image.layer[0].width, 2);

    // The layout of a file no kind takes, as messages name it.
    const struct {
        std::uint16_t samples, bits;
        int format;
        const char* text;
    } texts[] = {
        {5, 16, SAMPLEFORMAT_INT, "16-bit signed samples in 5 channels"},
        {1, 24, SAMPLEFORMAT_IEEEFP, "24-bit floating-point samples in 1 channel"},
        {2, 32, -1, "32-bit unsigned samples in 2 channels"},
    };
    for (const auto& t : texts) {
        // Each text case starts from the same base layout, so settings of one case do not carry
        // over to the next.
        Layout odd = l;
        odd.width = 1;
        odd.samplesPerPixel = t.samples;
        odd.bitsPerSample = t.bits;
        odd.sampleFormat = t.format;
        // 32 zero bytes are enough for the largest of these one-pixel files: five 16-bit samples
        // take 10 bytes, one of 24 bits takes 3 and two of 32 bits take 8.
        const std::vector<std::uint32_t> zeros(8, 0);
        WriteWithLibtiff(path, odd, zeros.data());
        TiffSampleLayout layout;
        ASSERT_EQ(ReadTiffLayout(path.c_str(), layout), 0);
        // In the last case the tag is missing, and the text says unsigned, which is what the
        // standard assumes without it. The second case has a single channel and expects the
        // singular.
        EXPECT_EQ(TiffLayoutText(layout), t.text);
        EXPECT_EQ(TiffKind(layout), 0);
        EXPECT_FALSE(IsPictureLayout(layout));
    }
}

// A spectrum remembers the white level of its picture only where it is not
// 255: a spectrum of an 8-bit picture is the file it always was.
TEST(TiffWriter, SpectrumCarriesItsPicturesWhiteLevelOnlyWhereItIsNot255)
{
    TempFolder folder;
    std::mt19937 rng(5);
    CmplxImage spectrum;
    spectrum.Resize(6, 4);
    FillRandomBits(spectrum.layer[0], rng);
    const std::string plain = folder.Path("plain.tif"), deep = folder.Path("deep.tif");
    // The per-kind writer takes only the samples and knows nothing of a white level. Its file is
    // the reference for what SaveTiff writes when there is nothing to add.
    ASSERT_EQ(WriteTiffCmplx(spectrum.layer[0], folder.Path("writer.tif").c_str()), 0);
    ASSERT_EQ(SaveTiff(&spectrum, plain), 0);
    EXPECT_EQ(ReadFileBytes(plain), ReadFileBytes(folder.Path("writer.tif")));
    spectrum.sourceWhiteLevel = 65535;
    ASSERT_EQ(SaveTiff(&spectrum, deep), 0);

    CmplxImage back;
    ASSERT_EQ(LoadTiff(&back, deep), 0);
    EXPECT_EQ(back.sourceWhiteLevel, 65535);
    EXPECT_TRUE(SameBits(back.layer[0], spectrum.layer[0]));
    // A stale value makes sure that loading a file without the white level sets 255 and does not
    // leave the old number in place.
    back.sourceWhiteLevel = 7;
    ASSERT_EQ(LoadTiff(&back, plain), 0);
    EXPECT_EQ(back.sourceWhiteLevel, 255);

    // Other images never carry it.
    FltImage floats;
    floats.Resize(2, 2);
    floats.sourceWhiteLevel = 65535;
    // Both paths are reused here, and their earlier files are replaced. The comparison below is
    // between SaveTiff with a white level set and the plain writer without one.
    ASSERT_EQ(SaveTiff(&floats, deep), 0);
    ASSERT_EQ(WriteTiffFlt(floats.layer[0], plain.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(plain), ReadFileBytes(deep));
}

// A 3 x 2 grey picture of 8 bits with the resolution tags given; a resolution
// of 0 is left out of the file.
void WritePictureWithResolution(const std::string& path, float xPerUnit, float yPerUnit,
                                std::uint16_t unit)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // libtiff reads this argument from a variable argument list, where a resolution is expected as
    // a double.
    if (xPerUnit > 0) TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(xPerUnit));
    if (yPerUnit > 0) TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(yPerUnit));
    if (unit != 0) TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, unit);
    unsigned char row[3] = {1, 2, 3};
    for (std::uint32_t y = 0; y < 2; ++y) TIFFWriteScanline(tif, row, y, 0);
    TIFFClose(tif);
}

void ExpectSize(const PixelSize& got, const PixelSize& want)
{
    // The unit is compared exactly and the numbers with a tolerance relative to the expected
    // value, so 0.1 and 20 are held to the same precision. Exact equality would be too strict,
    // because resolutions pass through fractions and single precision.
    EXPECT_EQ(got.unit, want.unit);
    EXPECT_NEAR(got.x, want.x, 1e-6 * want.x);
    EXPECT_NEAR(got.y, want.y, 1e-6 * want.y);
}

TEST(TiffReader, PixelSizeComesFromTheResolutionTags)
{
    // The size is the unit's length divided by the pixels per unit. 20000 per centimetre is 10000
    // micrometres / 20000 = 0.5 micrometres, and 2540 per inch is 25.4 mm / 2540 = 10 micrometres.
    // At 254 per inch, with only the horizontal tag present, 0.1 mm is expected for both
    // directions. The expected length unit also changes with the size: 0.05 per centimetre gives
    // 0.2 metres and not 200 millimetres.
    struct Case {
        float x, y;
        std::uint16_t unit;  // 0: no ResolutionUnit tag, which means inches
        PixelSize want;
    } cases[] = {
        {20000, 20000, RESUNIT_CENTIMETER, {0.5, 0.5, LengthUnit::Micrometre}},
        {1e7f, 5e6f, RESUNIT_CENTIMETER, {1, 2, LengthUnit::Nanometre}},
        {10, 10, RESUNIT_CENTIMETER, {1, 1, LengthUnit::Millimetre}},
        {2540, 1270, RESUNIT_INCH, {10, 20, LengthUnit::Micrometre}},
        {254, 0, 0, {0.1, 0.1, LengthUnit::Millimetre}},
        {0.5f, 0.5f, RESUNIT_CENTIMETER, {20, 20, LengthUnit::Millimetre}},
        {0.05f, 0.05f, RESUNIT_CENTIMETER, {0.2, 0.2, LengthUnit::Metre}},
        {300, 300, RESUNIT_NONE, PixelSize()},
        {0, 0, RESUNIT_CENTIMETER, PixelSize()},
    };
    TempFolder folder;
    const std::string path = folder.Path("resolution.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y << " per unit " << c.unit);
        WritePictureWithResolution(path, c.x, c.y, c.unit);
        // A new picture for each case, so a size found in one file cannot be mistaken for that of
        // the next.
        DecodedPicture picture;
        ASSERT_EQ(ReadTiffPicture(path.c_str(), picture), 0);
        ExpectSize(picture.pixelSize, c.want);
    }
}

TEST(TiffWriter, PixelSizeIsWrittenOnlyWhereItIsKnown)
{
    TempFolder folder;
    std::mt19937 rng(8);
    Cmplx3chImage spectrum;
    spectrum.Resize(5, 3);
    for (auto& layer : spectrum.layer) FillRandomBits(layer, rng);
    const std::string plain = folder.Path("plain.tif"), sized = folder.Path("sized.tif");
    // Has to be saved before the loop gives the spectrum a pixel size, because this file stands
    // for the unknown size throughout the test.
    ASSERT_EQ(SaveTiff(&spectrum, plain), 0);
    ASSERT_EQ(WriteTiffCmplx3ch(spectrum.layer[0], spectrum.layer[1], spectrum.layer[2],
                                folder.Path("writer.tif").c_str()),
              0);
    EXPECT_EQ(ReadFileBytes(plain), ReadFileBytes(folder.Path("writer.tif")));

    for (const PixelSize& size :
         {PixelSize{0.5, 0.5, LengthUnit::Micrometre}, PixelSize{2, 3, LengthUnit::Nanometre},
          PixelSize{2, 1.5, LengthUnit::Millimetre}}) {
        SCOPED_TRACE(PixelSizeText(size));
        // Only the size changes between rounds; the samples stay those of the plain file, so the
        // last check of the loop can compare against the same spectrum.
        spectrum.pixelSize = size;
        ASSERT_EQ(SaveTiff(&spectrum, sized), 0);
        Cmplx3chImage back;
        ASSERT_EQ(LoadTiff(&back, sized), 0);
        ExpectSize(back.pixelSize, size);
        back.pixelSize = PixelSize();
        ASSERT_EQ(LoadTiff(&back, plain), 0);
        EXPECT_FALSE(back.pixelSize.IsKnown());
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(SameBits(back.layer[c], spectrum.layer[c]));
    }
}

// ---------------------------------------------------------------------------
// Damaged and hostile files

// A little-endian TIFF of one directory whose entries each hold one value,
// followed by the sample bytes. A StripOffsets of kDataOffset points at them.
struct Entry {
    std::uint16_t tag;
    std::uint32_t value;
};
// A marker and not a real offset: where the samples start depends on the number of entries, which
// is known only in BuildTiff. An entry can therefore not hold this number literally.
constexpr std::uint32_t kDataOffset = 0xffffffffu;

std::vector<unsigned char> BuildTiff(std::vector<Entry> entries,
                                     const std::vector<unsigned char>& data)
{
    // TIFF requires the entries of a directory in ascending tag order. Sorting here lets callers
    // append entries in any order.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    std::vector<unsigned char> out = {'I', 'I', 42, 0};
    // Writes the lowest byte first, whatever the byte order of the machine: 8 in 4 bytes becomes
    // 08 00 00 00.
    const auto put = [&out](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    // The header ends with the position of the first directory, which follows directly at byte 8.
    put(8, 4);
    // Header, entry count, 12 bytes per entry and the offset of the next directory. With the 11
    // entries made by Entries this is 8 + 2 + 132 + 4 = 146.
    const std::uint32_t dataOffset = std::uint32_t(8 + 2 + 12 * entries.size() + 4);
    put(std::uint32_t(entries.size()), 2);
    for (const Entry& e : entries) {
        // These tags are written as 32-bit LONG and the rest as 16-bit SHORT. A SHORT lies in the
        // first two bytes of the 4-byte value field, which is where little-endian order puts it,
        // so one put serves both.
        const bool isLong = e.tag == TIFFTAG_IMAGEWIDTH || e.tag == TIFFTAG_IMAGELENGTH ||
                            e.tag == TIFFTAG_ROWSPERSTRIP || e.tag == TIFFTAG_STRIPOFFSETS ||
                            e.tag == TIFFTAG_STRIPBYTECOUNTS || e.tag == TIFFTAG_TILEWIDTH ||
                            e.tag == TIFFTAG_TILELENGTH || e.tag == TIFFTAG_TILEOFFSETS ||
                            e.tag == TIFFTAG_TILEBYTECOUNTS;
        put(e.tag, 2);
        put(isLong ? TIFF_LONG : TIFF_SHORT, 2);
        // Each entry claims exactly one value, which then fits into the entry itself. This holds
        // for BitsPerSample too, even in files with three samples per pixel.
        put(1, 4);
        put(e.value == kDataOffset ? dataOffset : e.value, 4);
    }
    // A next-directory offset of 0 ends the chain, so the file has one image.
    put(0, 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<Entry> Entries(std::uint32_t width, std::uint32_t height, std::uint16_t spp,
                           std::uint16_t bits, std::uint16_t format, std::uint32_t rowsPerStrip,
                           std::uint32_t byteCount)
{
    // The numbers go into the file unchecked. A test can claim any extent, rows per strip or byte
    // count, whatever data it gives BuildTiff afterwards.
    return {
        {TIFFTAG_IMAGEWIDTH, width},
        {TIFFTAG_IMAGELENGTH, height},
        {TIFFTAG_BITSPERSAMPLE, bits},
        {TIFFTAG_COMPRESSION, COMPRESSION_NONE},
        {TIFFTAG_PHOTOMETRIC, spp == 3 ? std::uint32_t(PHOTOMETRIC_RGB) : PHOTOMETRIC_MINISBLACK},
        {TIFFTAG_STRIPOFFSETS, kDataOffset},
        {TIFFTAG_SAMPLESPERPIXEL, spp},
        {TIFFTAG_ROWSPERSTRIP, rowsPerStrip},
        {TIFFTAG_STRIPBYTECOUNTS, byteCount},
        {TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG},
        {TIFFTAG_SAMPLEFORMAT, format}};
}

std::vector<Entry> WithEntry(std::vector<Entry> entries, Entry replacement)
{
    // Replaces the value of a tag that is already in the list; a tag that is not there is not
    // added. The list is a copy, so the caller's stays as it was and calls can be nested.
    for (Entry& e : entries)
        if (e.tag == replacement.tag) e = replacement;
    return entries;
}

TEST(TiffReader, HostileFilesAreRefusedWithoutHugeAllocations)
{
    QuietLibtiff quiet;
    TempFolder folder;
    const std::string path = folder.Path("hostile.tif");

    // 100 000 x 100 000 pixels of three complex samples: 240 GB claimed by a
    // file of a few hundred bytes.
    WriteFileBytes(
        path, BuildTiff(Entries(100000, 100000, 3, 64, SAMPLEFORMAT_COMPLEXIEEEFP, 100000, 240),
                        std::vector<unsigned char>(240, 1)));
    EXPECT_EQ(TiffKind(path), 6);  // libtiff takes it; the refusal is the reader's
    Array2D<ComplexFlt> c[3];
    // Small channels with one marked sample show whether a refused read has resized or written
    // anything before it gave up.
    for (auto& channel : c) channel.Resize(2, 2);
    c[1][1][1] = ComplexFlt(5, 6);
    EXPECT_EQ(ReadTiffCmplx3ch(c[0], c[1], c[2], path.c_str()), -1);
    EXPECT_EQ(c[1].width, 2);
    EXPECT_EQ(c[1][1][1], ComplexFlt(5, 6));
    Cmplx3chImage image;
    EXPECT_EQ(LoadTiff(&image, path), -1);

    // Three samples per pixel under a one-channel photometric: each strip
    // would decode to three times the rows the channel has.
    WriteFileBytes(path, BuildTiff(WithEntry(Entries(4, 2, 3, 32, SAMPLEFORMAT_INT, 2, 96),
                                             {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK}),
                                   std::vector<unsigned char>(96, 1)));
    Array2D<int> ints(1, 1);
    ints[0][0] = 9;
    EXPECT_EQ(ReadTiffInt(ints, path.c_str()), -1);
    EXPECT_EQ(ints.width, 1);
    EXPECT_EQ(ints[0][0], 9);

    // Cases that are refused (-1) or read (0), but never crash or hang.
    const struct {
        const char* name;
        std::vector<Entry> entries;
        // The number of sample bytes really in the file, apart from what the entries claim. Rows
        // of 4 x 2 pixels need 32 bytes, so 16 is too short, while 64 is more than needed and
        // still has to be read.
        std::size_t dataBytes;
        int result;
    } cases[] = {
        {"sample data cut short", Entries(4, 2, 1, 32, SAMPLEFORMAT_INT, 2, 32), 16, -1},
        {"strip beyond the end of the file",
         WithEntry(Entries(4, 2, 1, 32, SAMPLEFORMAT_INT, 2, 32), {TIFFTAG_STRIPOFFSETS, 100000}),
         32, -1},
        {"RowsPerStrip 0", Entries(4, 2, 1, 32, SAMPLEFORMAT_INT, 0, 32), 32, -1},
        {"width 0", Entries(0, 2, 1, 32, SAMPLEFORMAT_INT, 2, 0), 0, -1},
        {"strip claims more bytes than the rows", Entries(4, 2, 1, 32, SAMPLEFORMAT_INT, 2, 64), 64,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, BuildTiff(c.entries, std::vector<unsigned char>(c.dataBytes, 1)));
        Array2D<int> channel;
        EXPECT_EQ(ReadTiffInt(channel, path.c_str()), c.result);
        if (c.result == 0) {
            // Every data byte is 1, so the last pixel of the 4 x 2 image is four such bytes.
            EXPECT_EQ(channel[1][3], 0x01010101);
        }
    }
}

// PackBits runs of 128 zero bytes: each two bytes of the file stand for 128
// bytes of samples.
std::vector<unsigned char> PackBitsZeros(std::size_t runs)
{
    std::vector<unsigned char> data;
    for (std::size_t i = 0; i < runs; ++i) {
        // In PackBits a control byte n from -127 to -1 repeats the next byte 1 - n times. 0x81 is
        // -127 as a signed byte, which gives 128 copies of the zero that follows.
        data.push_back(0x81);
        data.push_back(0);
    }
    return data;
}

TEST(TiffReader, TinyFilesClaimingHugeImagesAreRefusedAndChangeNothing)
{
    QuietLibtiff quiet;
    TempFolder folder;
    const std::string path = folder.Path("claim.tif");
    const struct {
        const char* name;
        // The claims exceed the data in different ways. 100 runs are 200 bytes that decode to
        // 12800, against 9 GB and 12 MB claimed. 46340 is the largest side whose square,
        // 2147395600, still fits a signed 32-bit int, so a pixel count alone does not overflow
        // there.
        std::vector<Entry> entries;
        std::vector<unsigned char> data;
    } cases[] = {
        // Compressed data claiming a 9 GB image: no codec expands so far.
        {"compressed claim beyond any expansion",
         WithEntry(Entries(30000, 25000, 3, 32, SAMPLEFORMAT_INT, 25000, 200),
                   {TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS}),
         PackBitsZeros(100)},
        // 12 MB claimed, 12.8 KB decoded before the strip runs short.
        {"compressed strip that runs short",
         WithEntry(Entries(1000, 1000, 3, 32, SAMPLEFORMAT_INT, 1000, 200),
                   {TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS}),
         PackBitsZeros(100)},
        {"complex x 3 of 10000 x 10000 in 240 bytes",
         Entries(10000, 10000, 3, 64, SAMPLEFORMAT_COMPLEXIEEEFP, 10000, 240),
         std::vector<unsigned char>(240, 1)},
        {"46340 x 46340 without samples",
         Entries(46340, 46340, 3, 32, SAMPLEFORMAT_INT, 46340, 64),
         {}},
        {"strip count that overruns the file",
         Entries(4, 2, 3, 32, SAMPLEFORMAT_INT, 2, 0xfffffff0u), std::vector<unsigned char>(60, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, BuildTiff(c.entries, c.data));
        Int3chImage image;
        image.Resize(3, 2);
        image.Fill(7);
        // Marks the very last sample of the last channel, so a partial write from the back or a
        // refill would show as well as one from the front.
        image.layer[2][1][2] = -5;
        EXPECT_EQ(LoadTiff(&image, path), -1);
        EXPECT_EQ(image.Width(), 3);
        EXPECT_EQ(image.Height(), 2);
        EXPECT_EQ(image.layer[0][0][0], 7);
        EXPECT_EQ(image.layer[2][1][2], -5);
    }
}

// The same bounds for pictures, whether the readers' own paths take them
// (8-bit RGB) or libtiff draws them (min-is-white); the picture is kept.
TEST(TiffReader, TinyPictureFilesClaimingHugeExtentsAreRefused)
{
    QuietLibtiff quiet;
    TempFolder folder;
    const std::string path = folder.Path("claim.tif");
    // The two replacements are named because several cases combine them with different extents.
    const Entry packBits{TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS};
    const Entry minIsWhite{TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE};
    const struct {
        const char* name;
        std::vector<Entry> entries;
        std::vector<unsigned char> data;
    } cases[] = {
        {"rgb, compressed beyond any expansion",
         WithEntry(Entries(60000, 50000, 3, 8, SAMPLEFORMAT_UINT, 50000, 200), packBits),
         PackBitsZeros(100)},
        {"rgb of 20000 x 20000 in 240 bytes",
         Entries(20000, 20000, 3, 8, SAMPLEFORMAT_UINT, 20000, 240),
         std::vector<unsigned char>(240, 1)},
        {"min-is-white, compressed beyond any expansion",
         WithEntry(WithEntry(Entries(60000, 50000, 1, 8, SAMPLEFORMAT_UINT, 50000, 200), packBits),
                   minIsWhite),
         PackBitsZeros(100)},
        {"min-is-white of 20000 x 20000 in 240 bytes",
         WithEntry(Entries(20000, 20000, 1, 8, SAMPLEFORMAT_UINT, 20000, 240), minIsWhite),
         std::vector<unsigned char>(240, 1)},
        {"min-is-white strip beyond the file",
         WithEntry(Entries(8, 8, 1, 8, SAMPLEFORMAT_UINT, 8, 64), minIsWhite),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, BuildTiff(c.entries, c.data));
        DecodedPicture picture;
        // Only the first channel gets a size. If it is still 3 wide after the refusal, the reader
        // did not touch the picture before it knew that the file could be read.
        picture.channel[0].Resize(3, 2);
        EXPECT_EQ(ReadTiffPicture(path.c_str(), picture), -1);
        EXPECT_EQ(picture.channel[0].width, 3);
        // 8 is the depth of a picture that has not been filled in, so this too shows that nothing
        // was changed.
        EXPECT_EQ(picture.bitsPerSample, 8);
    }
}

// The counterpart of the refusals above: high compression alone is no reason to refuse. Here 48
// bytes in the file expand to exactly the 3072 that the image needs.
TEST(TiffReader, CompressedFileThatDecodesFullyIsRead)
{
    TempFolder folder;
    const std::string path = folder.Path("packed.tif");
    // 64 x 4 pixels of three int channels: 3072 bytes, 24 runs of 128.
    WriteFileBytes(path, BuildTiff(WithEntry(Entries(64, 4, 3, 32, SAMPLEFORMAT_INT, 4, 48),
                                             {TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS}),
                                   PackBitsZeros(24)));
    Int3chImage image;
    image.Fill(3);
    ASSERT_EQ(LoadTiff(&image, path), 0);
    EXPECT_EQ(image.Width(), 64);
    // The last pixel of the middle channel, so the data must have been decoded to the end and
    // spread over the channels.
    EXPECT_EQ(image.layer[1][3][63], 0);
}

// ---------------------------------------------------------------------------
// Tiles, separate planes and 16-bit pictures

// The kind's image with random bits, written in the given layout and read
// back: every sample must come back bit for bit.
template <class K> void ExpectLayoutReadsBack(Layout l, std::mt19937& rng)
{
    using Element = typename K::Element;
    // With 16 x 16 tiles this takes 3 across and 2 down, and the tiles at the right and bottom
    // edges have only 5 columns or 5 rows of image. With 5 rows per strip the last strip has a
    // single row.
    l.width = 37;  // neither a multiple of the tiles nor of the strips
    l.height = 21;
    l.samplesPerPixel = K::kChannels;
    l.photometric = K::kChannels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    l.bitsPerSample = 8 * sizeof(Element);
    l.sampleFormat = std::is_same_v<Element, int>     ? SAMPLEFORMAT_INT
                     : std::is_same_v<Element, float> ? SAMPLEFORMAT_IEEEFP
                                                      : SAMPLEFORMAT_COMPLEXIEEEFP;
    K image;
    image.Resize(int(l.width), int(l.height));
    for (auto& channel : image.layer) FillRandomBits(channel, rng);
    // Replaces the random bits by multiples of 1/8 from -125 to 125. A float holds these exactly,
    // so the comparison by bits still applies. Integer images keep their random bits.
    if constexpr (!std::is_same_v<Element, int>) {
        // The floating-point predictor compares values: keep them numbers.
        for (auto& channel : image.layer)
            for (int y = 0; y < channel.height; ++y)
                for (int x = 0; x < channel.width; ++x)
                    channel[y][x] = Element(float(int(rng() % 2001) - 1000) / 8.0f);
    }
    TempFolder folder;
    const std::string path = folder.Path("layout.tif");
    // The temporary vector lives until the end of the full expression, so the pointer stays valid
    // during the whole call.
    WriteWithLibtiff(path, l, Interleave(image.layer, K::kChannels).data());
    EXPECT_EQ(TiffKind(path), K::kKind);
    K back;
    ASSERT_EQ(LoadTiff(&back, path), 0);
    for (int c = 0; c < K::kChannels; ++c)
        EXPECT_TRUE(SameBits(image.layer[c], back.layer[c])) << "channel " << c;
}

TEST(TiffReader, ReadsTilesAndSeparatePlanesOfEveryKind)
{
    const std::uint16_t kSeparate = PLANARCONFIG_SEPARATE, kContig = PLANARCONFIG_CONTIG;
    const struct {
        const char* name;
        // Kinds 1 to 3 are the one-channel int, float and complex images and 4 to 6 the same with
        // three channels, in the numbering of the probe.
        int kind;
        std::uint16_t planar;
        std::uint32_t tileWidth, tileLength, rowsPerStrip;
        std::uint16_t compression, predictor;
    } cases[] = {
        {"int tiles", 1, kContig, 16, 16, 0, COMPRESSION_NONE, PREDICTOR_NONE},
        {"int tile larger than the image", 1, kContig, 48, 32, 0, COMPRESSION_LZW, PREDICTOR_NONE},
        {"int x 3 separate tiles, LZW", 4, kSeparate, 16, 32, 0, COMPRESSION_LZW,
         PREDICTOR_HORIZONTAL},
        {"int x 3 separate strips", 4, kSeparate, 0, 0, 5, COMPRESSION_NONE, PREDICTOR_NONE},
        {"int x 3 separate strips, Deflate", 4, kSeparate, 0, 0, 8, COMPRESSION_ADOBE_DEFLATE,
         PREDICTOR_NONE},
        {"float tiles, Deflate, float predictor", 2, kContig, 16, 16, 0, COMPRESSION_ADOBE_DEFLATE,
         PREDICTOR_FLOATINGPOINT},
        {"float x 3 tiles", 5, kContig, 32, 16, 0, COMPRESSION_NONE, PREDICTOR_NONE},
        {"float x 3 separate tiles", 5, kSeparate, 16, 16, 0, COMPRESSION_NONE, PREDICTOR_NONE},
        {"complex tiles", 3, kContig, 32, 16, 0, COMPRESSION_NONE, PREDICTOR_NONE},
        {"complex x 3 separate strips, LZW", 6, kSeparate, 0, 0, 4, COMPRESSION_LZW,
         PREDICTOR_NONE},
        {"complex x 3 separate tiles, Deflate", 6, kSeparate, 16, 16, 0, COMPRESSION_ADOBE_DEFLATE,
         PREDICTOR_NONE},
    };
    std::mt19937 rng(16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        l.planar = c.planar;
        l.tileWidth = c.tileWidth;
        l.tileLength = c.tileLength;
        l.rowsPerStrip = c.rowsPerStrip;
        l.compression = c.compression;
        l.predictor = c.predictor;
        // Turns the number from the table into a template argument, which has to be known at
        // compile time.
        switch (c.kind) {
        case 1:
            ExpectLayoutReadsBack<IntImage>(l, rng);
            break;
        case 2:
            ExpectLayoutReadsBack<FltImage>(l, rng);
            break;
        case 3:
            ExpectLayoutReadsBack<CmplxImage>(l, rng);
            break;
        case 4:
            ExpectLayoutReadsBack<Int3chImage>(l, rng);
            break;
        case 5:
            ExpectLayoutReadsBack<Flt3chImage>(l, rng);
            break;
        default:
            ExpectLayoutReadsBack<Cmplx3chImage>(l, rng);
            break;
        }
    }
}

// A pixel's colour over white (`top` is white), computed apart from the reader.
int OverWhite(int sample, int alpha, std::uint16_t extra, int top)
{
    // Premultiplied colours already contain their alpha, so only the uncovered share of white is
    // added: sample 100 with alpha 200 and top 255 gives 100 + 255 - 200 = 155.
    if (extra == EXTRASAMPLE_ASSOCALPHA) return std::clamp(sample + top - alpha, 0, top);
    if (extra != EXTRASAMPLE_UNASSALPHA) return sample;
    // Plain alpha weights the colour and white: sample 100 with alpha 200 and top 255 gives (100 x
    // 200 + 255 x 55) / 255 = 133.4, rounded to 133. Double arithmetic avoids overflow, since
    // 65535 x 65535 exceeds a 32-bit int.
    return int(std::lround((double(sample) * alpha + double(top) * (top - alpha)) / top));
}

// Samples of 8 or 16 bits as the file holds them.
std::vector<unsigned char> SampleBytes(const std::vector<std::uint16_t>& samples, int bits)
{
    std::vector<unsigned char> bytes(samples.size() * std::size_t(bits / 8));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // 8-bit samples keep only their low byte, so values have to be at most 255. 16-bit samples
        // are copied in the machine's byte order, which is what libtiff takes from the caller.
        if (bits == 8)
            bytes[i] = static_cast<unsigned char>(samples[i]);
        else
            std::memcpy(&bytes[2 * i], &samples[i], 2);
    }
    return bytes;
}

TEST(TiffReader, ReadsPicturesOf8And16BitsAtTheirDepth)
{
    const std::uint16_t kSeparate = PLANARCONFIG_SEPARATE, kContig = PLANARCONFIG_CONTIG;
    const struct {
        const char* name;
        int bits;
        std::uint16_t samples;
        int sampleFormat;
        std::uint16_t planar;
        std::uint32_t tile;  // square tiles; 0: strips of 4 rows
        std::uint16_t compression, extra;
    } cases[] = {
        {"grey without SampleFormat", 16, 1, -1, kContig, 0, COMPRESSION_NONE, 0},
        {"grey, tiles, Deflate", 16, 1, SAMPLEFORMAT_UINT, kContig, 16, COMPRESSION_ADOBE_DEFLATE,
         0},
        {"grey + premultiplied alpha", 16, 2, SAMPLEFORMAT_UINT, kContig, 0, COMPRESSION_NONE,
         EXTRASAMPLE_ASSOCALPHA},
        {"rgb", 16, 3, SAMPLEFORMAT_UINT, kContig, 0, COMPRESSION_NONE, 0},
        {"rgb, separate planes", 16, 3, -1, kSeparate, 0, COMPRESSION_LZW, 0},
        {"rgb, separate tiles", 16, 3, SAMPLEFORMAT_UINT, kSeparate, 16, COMPRESSION_NONE, 0},
        {"rgba", 16, 4, SAMPLEFORMAT_UINT, kContig, 16, COMPRESSION_LZW, EXTRASAMPLE_UNASSALPHA},
        {"rgb + unspecified extra sample", 16, 4, SAMPLEFORMAT_UINT, kSeparate, 0, COMPRESSION_NONE,
         EXTRASAMPLE_UNSPECIFIED},
        // 8-bit pictures in every layout the readers take, tiles larger than
        // the image among them.
        {"8-bit rgb, 16 x 16 tiles", 8, 3, -1, kContig, 16, COMPRESSION_NONE, 0},
        {"8-bit rgb, one tile larger than the image", 8, 3, SAMPLEFORMAT_UINT, kContig, 32,
         COMPRESSION_NONE, 0},
        {"8-bit rgb, separate tiles, LZW", 8, 3, -1, kSeparate, 16, COMPRESSION_LZW, 0},
        {"8-bit grey, strips", 8, 1, -1, kContig, 0, COMPRESSION_NONE, 0},
        {"8-bit grey + alpha, tiles", 8, 2, -1, kContig, 16, COMPRESSION_ADOBE_DEFLATE,
         EXTRASAMPLE_UNASSALPHA},
        {"8-bit rgba, premultiplied", 8, 4, -1, kContig, 0, COMPRESSION_NONE,
         EXTRASAMPLE_ASSOCALPHA},
    };
    std::mt19937 rng(65535);
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        l.width = 19;
        l.height = 17;
        l.samplesPerPixel = c.samples;
        l.bitsPerSample = std::uint16_t(c.bits);
        l.sampleFormat = c.sampleFormat;
        l.photometric = c.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        l.planar = c.planar;
        l.tileWidth = l.tileLength = c.tile;
        // Set for every case, but WriteWithLibtiff looks at it only when there are no tiles. The
        // 17 rows then make five strips, the last of one row.
        l.rowsPerStrip = 4;
        l.compression = c.compression;
        l.extraSample = c.extra;
        // White level and bit mask at once: 255 for 8 bits and 65535 for 16.
        const int top = (1 << c.bits) - 1;
        std::vector<std::uint16_t> samples(std::size_t(l.width) * l.height * c.samples);
        for (auto& v : samples) v = std::uint16_t(rng() & unsigned(top));
        samples[0] = std::uint16_t(top);  // the extremes, opaque
        samples[1] = 0;
        // With three or four samples this completes the first pixel; in the latter case its alpha
        // becomes top as well. With fewer samples the loop does not run.
        for (int s = 2; s < c.samples; ++s) samples[std::size_t(s)] = std::uint16_t(top);
        // Premultiplied colours never exceed their alpha.
        const int colours = c.samples >= 3 ? 3 : 1;
        if (c.extra == EXTRASAMPLE_ASSOCALPHA)
            for (std::size_t at = 0; at < samples.size(); at += c.samples)
                for (int ch = 0; ch < colours; ++ch)
                    samples[at + ch] = std::min(samples[at + ch], samples[at + colours]);
        const std::string path = folder.Path("picture.tif");
        WriteWithLibtiff(path, l, SampleBytes(samples, c.bits).data());
        EXPECT_EQ(TiffKind(path), 0);  // a picture, not an image kind

        std::uint32_t width = 0, height = 0;
        // The extents come from a separate call, which has to accept the same layouts as the
        // reader and agree with it on the size.
        ASSERT_TRUE(ReadTiffPictureExtents(path.c_str(), width, height));
        EXPECT_EQ(width, l.width);
        EXPECT_EQ(height, l.height);
        DecodedPicture picture;
        ASSERT_EQ(ReadTiffPicture(path.c_str(), picture), 0);
        // 8-bit grey shows in three channels, as every 8-bit picture does.
        ASSERT_EQ(picture.channels, c.bits == 8 ? 3 : colours);
        EXPECT_EQ(picture.bitsPerSample, c.bits);
        EXPECT_EQ(picture.WhiteLevel(), double(top));
        // Mismatches are counted and checked once, so a wrong channel gives one failure and not
        // one for each of its pixels.
        int wrong = 0;
        for (int ch = 0; ch < picture.channels; ++ch) {
            ASSERT_EQ(picture.channel[ch].width, int(l.width));
            ASSERT_EQ(picture.channel[ch].height, int(l.height));
            // A grey file has one colour sample, which every channel of the picture is compared
            // with.
            const int source = colours == 1 ? 0 : ch;
            for (std::uint32_t y = 0; y < l.height; ++y)
                for (std::uint32_t x = 0; x < l.width; ++x) {
                    const std::size_t at = (std::size_t(y) * l.width + x) * c.samples;
                    // The sample after the colours is the alpha. Without one the pixel counts as
                    // opaque, which makes OverWhite return the sample itself.
                    const int alpha = c.samples > colours ? samples[at + colours] : top;
                    wrong += picture.channel[ch][y][x] !=
                             OverWhite(samples[at + source], alpha, c.extra, top);
                }
        }
        EXPECT_EQ(wrong, 0);
        // The last channel is white at the first pixel in each case. A lone grey sample or the
        // blue one was set to top, with an opaque alpha where there is one; in grey with alpha the
        // second sample, 0, is the alpha, so white shows through.
        EXPECT_EQ(picture.channel[picture.channels - 1][0][0], top);
    }

    // Signed, floating-point and 32-bit samples are no pictures; the picture is kept.
    const struct {
        const char* name;
        std::uint16_t bits;
        int sampleFormat;
        std::uint16_t photometric;
    } others[] = {
        {"16-bit signed", 16, SAMPLEFORMAT_INT, PHOTOMETRIC_MINISBLACK},
        {"8-bit signed", 8, SAMPLEFORMAT_INT, PHOTOMETRIC_MINISBLACK},
        {"32-bit unsigned", 32, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK},
        {"32-bit float", 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.name);
        Layout l;
        l.width = 4;
        l.height = 3;
        l.bitsPerSample = o.bits;
        l.sampleFormat = o.sampleFormat;
        l.photometric = o.photometric;
        const std::vector<std::uint32_t> samples(12, 0x01020304u);
        const std::string path = folder.Path("other.tif");
        WriteWithLibtiff(path, l, samples.data());
        std::uint32_t width = 0, height = 0;
        EXPECT_FALSE(ReadTiffPictureExtents(path.c_str(), width, height));
        DecodedPicture picture;
        // A size other than the 4 x 3 of the file, to tell an untouched picture from one that was
        // resized before the refusal.
        picture.channel[0].Resize(1, 1);
        EXPECT_EQ(ReadTiffPicture(path.c_str(), picture), -1);
        EXPECT_EQ(picture.channel[0].width, 1);
        EXPECT_EQ(picture.bitsPerSample, 8);
    }
}

// Pictures written by another program (tifffile), and what it reads back
// from them, as 8-bit RGB shown over white: NAME.tif beside NAME.rgb.
const char* const kOtherWritersPictures = R"(
import sys
try:
    import numpy as np, tifffile
except ImportError:
    sys.exit(77)
folder = sys.argv[1]
rng = np.random.default_rng(8)
def rgb(h, w):
    return rng.integers(0, 256, (h, w, 3), dtype=np.uint8)
def save(name, data, expected=None, **options):
    path = folder + '/' + name + '.tif'
    tifffile.imwrite(path, data, **options)
    back = tifffile.imread(path)
    assert np.array_equal(back, data)
    if expected is None:
        expected = back
    with open(folder + '/' + name + '.rgb', 'wb') as out:
        out.write(np.ascontiguousarray(expected, dtype=np.uint8).tobytes())
    with open(folder + '/names.txt', 'a') as names:
        names.write('%s %d %d\n' % (name, expected.shape[1], expected.shape[0]))
save('rgb-tiles-16', rgb(37, 45), photometric='rgb', tile=(16, 16))
save('rgb-tile-larger-than-image', rgb(7, 10), photometric='rgb', tile=(16, 16))
planes = rgb(20, 33)
save('rgb-planar-tiles-zlib', np.ascontiguousarray(planes.transpose(2, 0, 1)), planes,
     photometric='rgb', planarconfig='separate', tile=(16, 16), compression='zlib')
index = rng.integers(0, 256, (18, 23), dtype=np.uint8)
levels = rng.integers(0, 256, (3, 256)).astype(np.uint16)
save('palette', index, levels.T[index], photometric='palette', colormap=levels * 257)
grey = rng.integers(0, 256, (15, 21), dtype=np.uint8)
save('min-is-white', grey, np.repeat((255 - grey)[:, :, None], 3, axis=2),
     photometric='miniswhite')
bits = rng.integers(0, 2, (9, 30)).astype(bool)
save('bilevel', bits, np.repeat((bits * 255)[:, :, None], 3, axis=2), photometric='minisblack')
)";

// The script writes six pictures, the pixels expected of each and a list of names with width and
// height. Where the stored samples are not the visible colours it works the colours out itself:
// palette levels are stored times 257, so 255 becomes 65535, and min-is-white grey v is expected
// as 255 - v.
TEST(TiffReader, ReadsPicturesOfOtherWritersAsTheyRead)
{
    TempFolder folder;
    {
        // The block closes the stream, which flushes the script to disk before the interpreter
        // opens it.
        std::ofstream script(folder.Path("make.py"));
        script << kOtherWritersPictures;
    }
    const std::string command =
        "/usr/bin/python3 " + folder.Path("make.py") + " " + folder.Path("");
    const int status = std::system(command.c_str());
    // The script exits with 77 when its imports fail, and the test is then skipped. Any other
    // non-zero status, or an end by a signal, fails the assertion that follows.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tifffile";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

    std::ifstream names(folder.Path("names.txt"));
    std::string name;
    int width = 0, height = 0, read = 0;
    while (names >> name >> width >> height) {
        SCOPED_TRACE(name);
        ++read;
        const std::string path = folder.Path(name + ".tif");
        EXPECT_EQ(TiffKind(path), 0);
        DecodedPicture picture;
        ASSERT_EQ(ReadTiffPicture(path.c_str(), picture), 0);
        ASSERT_EQ(picture.channels, 3);
        EXPECT_EQ(picture.bitsPerSample, 8);
        const std::vector<unsigned char> expected = ReadFileBytes(folder.Path(name + ".rgb"));
        // Three bytes per pixel without a header. The check comes first because the loops below
        // index the vector without looking at its size.
        ASSERT_EQ(expected.size(), std::size_t(width) * height * 3);
        int wrong = 0;
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(picture.channel[c].width, width);
            ASSERT_EQ(picture.channel[c].height, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    wrong +=
                        picture.channel[c][y][x] != expected[(std::size_t(y) * width + x) * 3 + c];
        }
        EXPECT_EQ(wrong, 0);
    }
    // Counts the pictures actually compared, so an empty or shortened list does not pass as a
    // success.
    EXPECT_EQ(read, 6);
}

TEST(TiffReader, HostileTiledFilesAreRefusedAndChangeNothing)
{
    QuietLibtiff quiet;
    TempFolder folder;
    const std::string path = folder.Path("tiles.tif");
    // Builds a tiled file description from the one for strips. The strip tags are taken out so
    // that the file does not describe both, and byteCount is what the single tile entry claims,
    // whatever the data holds.
    const auto tiled = [](std::uint32_t width, std::uint32_t height, std::uint32_t tile,
                          std::uint32_t byteCount, std::uint16_t compression) {
        std::vector<Entry> entries =
            WithEntry(Entries(width, height, 1, 32, SAMPLEFORMAT_INT, 0, 0),
                      {TIFFTAG_COMPRESSION, compression});
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const Entry& e) {
                                         return e.tag == TIFFTAG_STRIPOFFSETS ||
                                                e.tag == TIFFTAG_STRIPBYTECOUNTS ||
                                                e.tag == TIFFTAG_ROWSPERSTRIP;
                                     }),
                      entries.end());
        // Appending is enough, because BuildTiff sorts the entries by tag.
        entries.push_back({TIFFTAG_TILEWIDTH, tile});
        entries.push_back({TIFFTAG_TILELENGTH, tile});
        entries.push_back({TIFFTAG_TILEOFFSETS, kDataOffset});
        entries.push_back({TIFFTAG_TILEBYTECOUNTS, byteCount});
        return entries;
    };
    const struct {
        const char* name;
        std::vector<Entry> entries;
        std::vector<unsigned char> data;
    } cases[] = {
        // One 4 M x 4 M tile (64 TB) for one pixel: its buffer alone would
        // exhaust memory.
        {"absurd tile of a one-pixel image", tiled(1, 1, 1u << 22, 200, COMPRESSION_PACKBITS),
         PackBitsZeros(100)},
        {"uncompressed tile cut short", tiled(16, 16, 16, 1024, COMPRESSION_NONE),
         std::vector<unsigned char>(512, 1)},
        {"tile beyond the end of the file",
         WithEntry(tiled(16, 16, 16, 1024, COMPRESSION_NONE), {TIFFTAG_TILEOFFSETS, 100000}),
         std::vector<unsigned char>(1024, 1)},
        // 512 of the tile's 1024 bytes.
        {"compressed tile that runs short", tiled(16, 16, 16, 8, COMPRESSION_PACKBITS),
         PackBitsZeros(4)},
        {"compressed tiles claiming a huge image",
         tiled(60000, 60000, 16, 200, COMPRESSION_PACKBITS), PackBitsZeros(100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, BuildTiff(c.entries, c.data));
        IntImage image;
        image.Resize(3, 2);
        // All samples get the same value, so the last one, checked below, shows whether decoding
        // wrote into the image before it failed.
        image.Fill(7);
        EXPECT_EQ(LoadTiff(&image, path), -1);
        EXPECT_EQ(image.Width(), 3);
        EXPECT_EQ(image.layer[0][1][2], 7);
    }
    // The same refusal for a 16-bit picture of the same layout.
    std::vector<Entry> deep =
        WithEntry(tiled(16, 16, 16, 4, COMPRESSION_PACKBITS), {TIFFTAG_BITSPERSAMPLE, 16});
    // The tile needs 16 x 16 x 2 = 512 bytes, and two PackBits runs decode to 256. The sample
    // format has to become unsigned as well, because signed 16-bit samples are an integer image
    // and no picture.
    WriteFileBytes(path, BuildTiff(WithEntry(deep, {TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT}),
                                   PackBitsZeros(2)));
    std::uint32_t width = 0, height = 0;
    // The extents follow from the tags alone, so this call succeeds even though the samples cannot
    // be decoded.
    EXPECT_TRUE(ReadTiffPictureExtents(path.c_str(), width, height));
    DecodedPicture picture;
    EXPECT_EQ(ReadTiffPicture(path.c_str(), picture), -1);
    EXPECT_EQ(picture.channel[0].width, 0);
}

TEST(TiffReader, PipesFoldersAndDevicesAreRefusedUnopened)
{
    QuietLibtiff quiet;
    TempFolder folder;
    const std::string pipe = folder.Path("pipe.tif");
    // Creates a named pipe that nobody writes to, readable and writable by its owner.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening the pipe would wait for a writer forever: the test would hang.
    for (const std::string& path : {pipe, folder.Path(""), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(TiffKind(path), 0);
        // The load must refuse each path without touching the image. A device such as /dev/zero
        // has no end, so reading the file to its end would not finish either.
        IntImage image;
        image.Resize(2, 2);
        EXPECT_EQ(LoadTiff(&image, path), -1);
        EXPECT_EQ(image.Width(), 2);
        Array2D<ComplexFlt> c;
        EXPECT_EQ(ReadTiffCmplx(c, path.c_str()), -1);
    }
}

TEST(TiffReader, SurvivesEveryTruncationAndCorruptedDirectoryByte)
{
    QuietLibtiff quiet;
    TempFolder folder;
    const std::string good = folder.Path("good.tif");
    const std::string bad = folder.Path("bad.tif");
    Cmplx3chImage image;
    image.Resize(5, 4);
    std::mt19937 rng(3);
    for (auto& channel : image.layer) FillRandomBits(channel, rng);
    ASSERT_EQ(SaveTiff(&image, good), 0);
    const std::vector<unsigned char> bytes = ReadFileBytes(good);
    // The samples follow the 8-byte header: 5 x 4 pixels of three complex values at 8 bytes each,
    // 480 bytes, so they end at 488. What lies behind is the directory and its values, and the
    // assertion below makes sure there is something to corrupt.
    const std::size_t dataEnd = 8 + 5 * 4 * 24;
    ASSERT_GT(bytes.size(), dataEnd);

    // Most results are ignored on purpose: a damaged file may be refused or read, and the test is
    // that neither crashes. If the load succeeds, the image must still keep to the limit on
    // samples per channel.
    const auto tryRead = [&bad](const std::vector<unsigned char>& file) {
        WriteFileBytes(bad, file);
        TiffKind(bad);
        Cmplx3chImage back;
        if (LoadTiff(&back, bad) == 0) {
            EXPECT_LE(std::uint64_t(back.Width()) * std::uint64_t(back.Height()),
                      kTiffMaxSamplesPerChannel);
        }
        // The same file is also loaded as a kind it was not written as, which takes the damaged
        // tags through the integer reader.
        IntImage other;
        LoadTiff(&other, bad);
    };
    // Cuts within the samples are much alike, so they go in steps of 37 bytes. From the end of the
    // samples on the step is 1, as there each byte belongs to a tag or its value.
    for (std::size_t size = 0; size < bytes.size(); size += size < dataEnd ? 37 : 1) {
        SCOPED_TRACE(size);
        tryRead(std::vector<unsigned char>(bytes.begin(), bytes.begin() + long(size)));
    }
    for (std::size_t i = dataEnd; i < bytes.size(); ++i) {
        SCOPED_TRACE(i);
        // The smallest byte, the largest and the largest positive signed one push counts, types
        // and offsets to extremes. Each trial starts from a fresh copy, so one byte at a time is
        // wrong.
        for (unsigned char value : {0x00, 0x7f, 0xff}) {
            std::vector<unsigned char> corrupted = bytes;
            corrupted[i] = value;
            tryRead(corrupted);
        }
    }
}

}  // namespace
