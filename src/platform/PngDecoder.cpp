#include "platform/PngDecoder.h"

#include "base/FreshPages.h"
#include "base/SystemMemory.h"
#include "base/ThreadPool.h"
#include "platform/Picture.h"

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <png.h>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Splits one row into the channels: RGBA with the transparent parts over
// white, or opaque RGB as it is.
void SplitRow(const unsigned char* pixels, int samples, int width, int* r, int* g, int* b);

// Splits the rows a decode reads into the picture's channels on a thread of
// its own, a band of rows at a time, while the decode reads the next band:
// the library's decode runs on one core, and writing three channels of
// integers from its rows would otherwise add a good part to its time. Without
// a second thread to be had, each band is split as it is read.
class BandSplitter {
public:
    static constexpr int kBandRows = 16;

    ~BandSplitter() { Stop(); }

    // For rows of `width` pixels of `samples` bytes into `channels`.
    void Start(int width, int samples, Array2D<int>* channels)
    {
        width_ = width;
        samples_ = samples;
        channels_ = channels;
        const std::size_t bandBytes = std::size_t(kBandRows) * RowBytes();
        const bool apart = ThreadPool::Shared().ThreadsFor(0) > 1;
        bands_.assign(apart ? kBands : 1, std::vector<unsigned char>(bandBytes));
        for (std::size_t i = 0; i < bands_.size(); ++i) free_.push_back(i);
        if (!apart) return;
        try {
            splitter_ = std::thread([this] { SplitBands(); });
        } catch (const std::system_error&) {
            // Split on the decoding thread then; one band is enough.
            bands_.resize(1);
            free_.assign(1, 0);
        }
    }

    std::size_t RowBytes() const { return std::size_t(width_) * std::size_t(samples_); }

    // Room for the next band of rows, once the splitter has a band free.
    unsigned char* FreeBand()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty(); });
        const std::size_t band = free_.front();
        free_.pop_front();
        return bands_[band].data();
    }

    // The band FreeBand gave holds rows top ... top + rows - 1.
    void Filled(const unsigned char* band, int top, int rows)
    {
        const std::size_t index = IndexOf(band);
        if (!splitter_.joinable()) {
            Split(band, top, rows);
            std::lock_guard<std::mutex> lock(mutex_);
            free_.push_back(index);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            filled_.push_back({index, top, rows});
        }
        changed_.notify_all();
    }

    // Waits until every band filled is split.
    void Finish()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return free_.size() == bands_.size(); });
    }

    // Ends the splitting thread, whatever it has still to split.
    void Stop()
    {
        if (!splitter_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        splitter_.join();
    }

private:
    static constexpr std::size_t kBands = 4;
    struct Band {
        std::size_t index;
        int top, rows;
    };

    std::size_t IndexOf(const unsigned char* band) const
    {
        for (std::size_t i = 0; i < bands_.size(); ++i)
            if (bands_[i].data() == band) return i;
        return 0;
    }

    void Split(const unsigned char* band, int top, int rows) const
    {
        for (int y = 0; y < rows; ++y)
            SplitRow(band + std::size_t(y) * RowBytes(), samples_, width_, channels_[0][top + y],
                     channels_[1][top + y], channels_[2][top + y]);
    }

    void SplitBands()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || !filled_.empty(); });
            if (stopping_) return;
            const Band band = filled_.front();
            filled_.pop_front();
            lock.unlock();
            Split(bands_[band.index].data(), band.top, band.rows);
            lock.lock();
            free_.push_back(band.index);
            changed_.notify_all();
        }
    }

    int width_ = 0, samples_ = 0;
    Array2D<int>* channels_ = nullptr;
    std::vector<std::vector<unsigned char>> bands_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::size_t> free_;
    std::deque<Band> filled_;
    bool stopping_ = false;
    std::thread splitter_;
};

// Owns what one decode holds, so every way out releases it.
struct PngReading {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<unsigned char> image;  // a whole 16-bit or interlaced image
    std::vector<png_bytep> rows;       // its rows
    // The library's words for the damage that ended the decode, if any.
    char damage[200] = {};
    // Last, so that it stops before anything else goes.
    BandSplitter splitter;

    ~PngReading()
    {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
    }
};

void IgnoreWarning(png_structp, png_const_charp) {}

// An error ends the decode with the library's words kept, to be said in the
// one error message rather than on the terminal.
[[noreturn]] void JumpBack(png_structp png, png_const_charp message)
{
    auto* reading = static_cast<PngReading*>(png_get_error_ptr(png));
    std::snprintf(reading->damage, sizeof reading->damage, "%s", message ? message : "");
    png_longjmp(png, 1);
}

bool HasPngSignature(std::FILE* file)
{
    png_byte signature[8];
    return std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
           png_sig_cmp(signature, 0, sizeof signature) == 0;
}

// Asks the library for 8-bit rows of RGB, or of RGBA for a file with any
// transparency, whatever the file stores, every pass of an interlaced file
// combined. Returns the samples per pixel, 0 for the kinds left to the
// general decoder.
int RequestRgbRows(png_structp png, png_infop info)
{
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if (depth > 8) return 0;
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool transparent =
        (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int samples = transparent ? 4 : 3;
    const std::size_t width = png_get_image_width(png, info);
    return png_get_rowbytes(png, info) == width * std::size_t(samples) ? samples : 0;
}

// An 8-bit sample with its alpha laid over white, rounded as the general
// decoder's painter does: premultiplied, then white's share added.
inline int OverWhite(int sample, int alpha)
{
    const int scaled = sample * alpha;
    return ((scaled + (scaled >> 8) + 128) >> 8) + 255 - alpha;
}

void SplitRow(const unsigned char* pixels, int samples, int width, int* r, int* g, int* b)
{
    if (samples == 3) {
        for (int x = 0; x < width; ++x, pixels += 3) {
            r[x] = pixels[0];
            g[x] = pixels[1];
            b[x] = pixels[2];
        }
        return;
    }
    for (int x = 0; x < width; ++x, pixels += 4) {
        const int a = pixels[3];
        r[x] = OverWhite(pixels[0], a);
        g[x] = OverWhite(pixels[1], a);
        b[x] = OverWhite(pixels[2], a);
    }
}

// Asks the library for 16-bit rows of the file's own channels (grey or
// colour, with alpha when the file has any transparency), every pass of an
// interlaced file combined. Returns the samples per pixel.
int Request16BitRows(png_structp png, png_infop info)
{
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int samples = png_get_channels(png, info);
    const std::size_t width = png_get_image_width(png, info);
    return png_get_rowbytes(png, info) == width * std::size_t(samples) * 2 ? samples : 0;
}

// The big-endian 16-bit samples of the image into the picture's channels,
// pixels with alpha shown over white.
void Split16BitImage(const std::vector<unsigned char>& image, int samples, int width, int height,
                     DecodedPicture& picture)
{
    const int colours = samples >= 3 ? 3 : 1;
    const bool alpha = samples > colours;
    const unsigned char* in = image.data();
    for (int c = 0; c < colours; ++c) picture.channel[c].Resize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, in += 2 * samples) {
            const int a = alpha ? in[2 * colours] << 8 | in[2 * colours + 1] : 65535;
            for (int c = 0; c < colours; ++c) {
                const int v = in[2 * c] << 8 | in[2 * c + 1];
                picture.channel[c][y][x] = alpha ? StraightOverWhite16(v, a) : v;
            }
        }
    picture.channels = colours;
    picture.bitsPerSample = 16;
}

// A 16-bit image is read whole (interlaced files fill their rows over
// several passes), then split into channels.
bool Read16BitImage(PngReading& reading, DecodedPicture& picture)
{
    png_structp png = reading.png;
    png_infop info = reading.info;
    const int samples = Request16BitRows(png, info);
    if (samples == 0) return false;
    const int width = int(png_get_image_width(png, info));
    const int height = int(png_get_image_height(png, info));
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    reading.image.resize(rowBytes * std::size_t(height));
    reading.rows.resize(std::size_t(height));
    for (int y = 0; y < height; ++y)
        reading.rows[std::size_t(y)] = &reading.image[rowBytes * std::size_t(y)];
    png_read_image(png, reading.rows.data());
    Split16BitImage(reading.image, samples, width, height, picture);
    return true;
}

// Rows are read a band at a time and split into the channels while the next
// band is read; an interlaced file, whose rows fill over several passes, is
// read whole first and then split on every core.
bool Read8BitRows(PngReading& reading, DecodedPicture& picture)
{
    png_structp png = reading.png;
    png_infop info = reading.info;
    const int samples = RequestRgbRows(png, info);
    if (samples == 0) return false;
    const int width = int(png_get_image_width(png, info));
    const int height = int(png_get_image_height(png, info));
    const std::size_t rowBytes = std::size_t(width) * std::size_t(samples);
    Array2D<int>* channels = picture.channel;
    for (int c = 0; c < 3; ++c) {
        channels[c].ResizeForOverwrite(width, height);
        // The decode, on one core, would fault its pages in one by one.
        FaultInForWriting(channels[c].data, channels[c].ElementCount() * sizeof(int));
    }
    picture.channels = 3;
    picture.bitsPerSample = 8;
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        reading.image.resize(rowBytes * std::size_t(height));
        reading.rows.resize(std::size_t(height));
        for (int y = 0; y < height; ++y)
            reading.rows[std::size_t(y)] = &reading.image[rowBytes * std::size_t(y)];
        png_read_image(png, reading.rows.data());
        const std::vector<png_bytep>& rows = reading.rows;
        ParallelRows(height, width, [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y)
                SplitRow(rows[std::size_t(y)], samples, width, channels[0][y], channels[1][y],
                         channels[2][y]);
        });
        return true;
    }
    // The library leaves by a long jump from png_read_row when the data is
    // damaged: nothing in this frame needs destroying, and the splitter,
    // which the reading owns, stops when the reading goes.
    BandSplitter& splitter = reading.splitter;
    splitter.Start(width, samples, channels);
    for (int top = 0; top < height; top += BandSplitter::kBandRows) {
        const int rows = std::min(BandSplitter::kBandRows, height - top);
        unsigned char* band = splitter.FreeBand();
        for (int y = 0; y < rows; ++y) png_read_row(png, band + std::size_t(y) * rowBytes, nullptr);
        splitter.Filled(band, top, rows);
    }
    splitter.Finish();
    return true;
}

// The size of a pixel as the file's physical-dimensions chunk gives it, in
// pixels per metre; a chunk in no unit (an aspect ratio only) says nothing.
PixelSize ReadPixelSize(png_structp png, png_infop info)
{
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) == 0 ||
        unit != PNG_RESOLUTION_METER || xPerMetre == 0 || yPerMetre == 0)
        return PixelSize();
    return PixelSizeFromMetres(1.0 / xPerMetre, 1.0 / yPerMetre);
}

// The library reports errors by jumping back here, so this function holds
// nothing that needs destroying: everything lives in `reading` and `picture`.
bool ReadPicture(PngReading& reading, std::uint64_t maxPixels, DecodedPicture& picture)
{
    png_structp png = reading.png;
    png_infop info = reading.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, reading.file);
    png_set_sig_bytes(png, 8);
    // The library's own default refuses more than a million rows or columns;
    // the pixel bound below is the one that counts, and says why in words.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (std::uint64_t(width) * height > maxPixels) return false;
    // The three channels, from the budget that pictures opened side by side
    // share; the general decoder says why when they do not fit.
    if (!ReserveJobMemory(std::uint64_t(width) * height * 3 * sizeof(int))) return false;
    picture.pixelSize = ReadPixelSize(png, info);
    if (png_get_bit_depth(png, info) == 16) return Read16BitImage(reading, picture);
    return Read8BitRows(reading, picture);
}

}  // namespace

bool DecodePngPicture(const std::string& fileName, std::uint64_t maxPixels, DecodedPicture& picture)
{
    // Made before the reading, so that the reading's splitter has stopped
    // writing into it by the time it goes.
    DecodedPicture decoded;
    PngReading reading;
    reading.file = std::fopen(fileName.c_str(), "rb");
    if (!reading.file || !HasPngSignature(reading.file)) return false;
    reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, JumpBack, IgnoreWarning);
    if (!reading.png) return false;
    reading.info = png_create_info_struct(reading.png);
    if (!reading.info) return false;
    if (!ReadPicture(reading, maxPixels, decoded)) {
        // A file that is a PNG but whose data the library cannot read is
        // damaged; handing it on would only have it read, and fail, again.
        if (reading.damage[0]) throw DamagedPictureError(fileName, reading.damage);
        return false;
    }
    for (int c = 0; c < 3; ++c) picture.channel[c].Swap(decoded.channel[c]);
    picture.channels = decoded.channels;
    picture.pixelSize = decoded.pixelSize;
    picture.bitsPerSample = decoded.bitsPerSample;
    return true;
}
