/*
 * Feeds one input to the program's readers and aborts through Expect when an outcome breaks a
 * rule. The bytes reach the readers as a file in memory, as a stream, as a temporary file with a
 * chosen extension, or as text. The load targets are put into a known state first, so that a
 * refused load can be shown to have changed nothing, while an accepted one is checked for sane
 * extents, channel counts or gains. The image entries share MakeImage, RecordOf and
 * ExpectUnchangedOnFailure for this.
 */
#include "FuzzEntries.h"

#include "fileio/FileStream.h"
#include "fileio/MaskFile.h"
#include "fileio/TiffIO.h"
#include "fileio/picturetools.h"
#include "model/DecodedPicture.h"
#include "model/Image.h"
#include "platform/Picture.h"

#include <QGuiApplication>
#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// A violated expectation is a finding: abort so that the fuzzer keeps the
// input and the replay test fails.
void Expect(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "fuzz expectation failed: %s\n", what);
    std::abort();
}

// The input as a file that lives in memory, named through /proc so that
// readers taking a file name see a regular file.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size)
    {
        fd_ = memfd_create("ondelle-fuzz", MFD_CLOEXEC);
        Expect(fd_ >= 0, "memfd_create");
        std::size_t done = 0;
        // write may take fewer bytes than offered, so the loop goes on from the count done so far.
        // An empty input skips it and leaves an empty file.
        while (done < size) {
            const ssize_t n = write(fd_, data + done, size - done);
            Expect(n > 0, "write to the memory file");
            done += std::size_t(n);
        }
        // The path leads to the file only while fd_ is open in this process, so the object must
        // outlive every reader that is given it. Opening the path starts at offset 0, so nothing
        // has to be rewound after the writing.
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// The libtiff handlers are global to the process, so the static initialiser sets them on the first
// call only. Null handlers silence the messages; failures still show in return values.
void QuietLibtiff()
{
    static const bool once = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)once;
}

// Kinds 1 to 5 have their own case and any other number gives the sixth kind, so callers keep to 1
// to 6.
std::unique_ptr<Image> MakeImage(int kind)
{
    switch (kind) {
    case 1:
        return std::make_unique<IntImage>();
    case 2:
        return std::make_unique<FltImage>();
    case 3:
        return std::make_unique<CmplxImage>();
    case 4:
        return std::make_unique<Int3chImage>();
    case 5:
        return std::make_unique<Flt3chImage>();
    default:
        return std::make_unique<Cmplx3chImage>();
    }
}

// The image's extents and record before a load, to compare after a refusal.
std::vector<unsigned char> RecordOf(Image& image)
{
    MemoryStream stream;
    image.SaveToStream(&stream);
    return stream.Bytes();
}

// The caller must take the before record ahead of the load. Result 0 is checked for extents only;
// any other result must be -1 with an identical record.
void ExpectUnchangedOnFailure(int result, Image& image, const std::vector<unsigned char>& before)
{
    if (result == 0) {
        // Widened before multiplying: 70000 x 70000 is 4,900,000,000, which does not fit in 32
        // bits.
        Expect(std::uint64_t(image.Width()) * std::uint64_t(image.Height()) <=
                   kTiffMaxSamplesPerChannel,
               "loaded extents within the limit");
        return;
    }
    Expect(result == -1, "result is 0 or -1");
    Expect(RecordOf(image) == before, "a failed load leaves the image as it was");
}

}  // namespace

void FuzzTiffFile(const std::uint8_t* data, std::size_t size)
{
    QuietLibtiff();
    MemoryFile file(data, size);
    const int kind = TiffKind(file.Path());
    Expect(kind >= 0 && kind <= 6, "probe answers 0 to 6");
    // Every kind is tried whatever the probe answered, so each loader also meets files made for
    // another kind.
    for (int k = 1; k <= 6; ++k) {
        std::unique_ptr<Image> image = MakeImage(k);
        // The image starts with content, since a loader that cleared it before failing would go
        // unnoticed on an empty one.
        image->Resize(3, 2);
        image->Fill(5);
        const std::vector<unsigned char> before = RecordOf(*image);
        ExpectUnchangedOnFailure(LoadTiff(image.get(), file.Path()), *image, before);
    }
    DecodedPicture picture;
    // A width of 2 marks the picture as untouched. The refusal branch below looks for it, together
    // with the 8 bits that a new DecodedPicture starts with.
    picture.channel[0].Resize(2, 1);
    if (ReadTiffPicture(file.Path().c_str(), picture) == 0) {
        Expect(picture.bitsPerSample == 8 || picture.bitsPerSample == 16, "8 or 16 bits");
        Expect(picture.channels == 1 || picture.channels == 3, "grey or colour");
        Expect(std::uint64_t(picture.channel[0].width) * std::uint64_t(picture.channel[0].height) <=
                   kTiffMaxSamplesPerChannel,
               "loaded extents within the limit");
    } else {
        Expect(picture.channel[0].width == 2 && picture.bitsPerSample == 8,
               "a refused picture is left as it was");
    }
}

void FuzzImageRecord(const std::uint8_t* data, std::size_t size)
{
    MemoryFile file(data, size);
    for (int k = 1; k <= 6; ++k) {
        std::unique_ptr<Image> image = MakeImage(k);
        image->Resize(2, 3);
        image->Fill(-4);
        const std::vector<unsigned char> before = RecordOf(*image);
        // A new stream for each kind, so that no round depends on how far the one before it read.
        MemoryStream memory(std::vector<unsigned char>(data, data + size));
        ExpectUnchangedOnFailure(image->LoadFromStream(&memory), *image, before);

        // The second pass loads into a new image that was never resized, so refusal is also
        // checked from the initial state.
        std::unique_ptr<Image> fromFile = MakeImage(k);
        FileStream stream(file.Path(), FileStream::OpenRead);
        Expect(stream.IsOpen(), "the memory file opens");
        const std::vector<unsigned char> empty = RecordOf(*fromFile);
        ExpectUnchangedOnFailure(fromFile->LoadFromStream(&stream), *fromFile, empty);
    }
}

void FuzzPictureFile(const std::uint8_t* data, std::size_t size)
{
    // QGuiApplication keeps referring to argc and argv, so they are static. The platform variable
    // must be set before the constructor reads it, and an application that already exists is used
    // instead of a second one.
    static int argc = 1;
    static char name[] = "ondelle-fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    }();
    (void)app;
    QuietLibtiff();
    // The extension selector below needs at least one byte.
    if (size == 0) return;

    static const char* const kExtensions[] = {".gif", ".png", ".jpg", ".bmp", ".tif"};
    static const std::string folder = [] {
        char pattern[] = "/tmp/ondelle-fuzz-XXXXXX";
        Expect(mkdtemp(pattern) != nullptr, "temporary folder");
        return std::string(pattern);
    }();
    // The selector wraps around: a first byte of 7 gives 7 % 5 = 2, hence .jpg.
    const std::string path = folder + "/input" + kExtensions[data[0] % 5];
    std::FILE* out = std::fopen(path.c_str(), "wb");
    Expect(out != nullptr, "temporary file");
    Expect(std::fwrite(data + 1, 1, size - 1, out) == size - 1 || size == 1, "write");
    // Closing flushes the buffered bytes, which must be in the file before the decoder opens it by
    // name.
    std::fclose(out);

    DecodedPicture picture;
    try {
        // Only PictureLoadError counts as a refusal; any other exception leaves this function and
        // so shows up as a failure.
        DecodePictureFile(path, picture);
    } catch (const PictureLoadError&) {
        Expect(picture.channel[0].width == 0, "a refused picture leaves the picture as it was");
        std::remove(path.c_str());
        return;
    }
    std::remove(path.c_str());
    Expect(picture.channels == 1 || picture.channels == 3, "grey or colour");
    for (int c = 1; c < picture.channels; ++c)
        Expect(picture.channel[c].width == picture.channel[0].width &&
                   picture.channel[c].height == picture.channel[0].height,
               "channels of one size");
}

void FuzzMaskFile(const std::uint8_t* data, std::size_t size)
{
    // The explicit length keeps zero bytes inside the text instead of ending it there.
    const std::string text(reinterpret_cast<const char*>(data), size);
    MaskShape marker;
    // 0.125 is exact in binary, so the comparison after a refusal can use ==.
    marker.radius = 0.125;
    SpectrumMask mask({marker});
    std::string error;
    if (!ParseMaskText(text, mask, &error)) {
        Expect(!error.empty(), "a refused mask file says why");
        Expect(mask.Shapes().size() == 1 && mask.Shapes()[0].radius == 0.125,
               "a refused mask file leaves the mask as it was");
        return;
    }
    // The round trip compares the number of shapes, not their values.
    SpectrumMask again;
    Expect(ParseMaskText(MaskFileText(mask), again, &error), "a mask's own text reads back");
    Expect(again.Shapes().size() == mask.Shapes().size(), "a mask's text keeps every shape");
    if (mask.Shapes().size() > 64) return;  // rows of very long masks only cost time
    // One odd and one even size, since the centre of a spectrum falls differently in each.
    for (const auto& [width, height] : {std::pair{7, 5}, std::pair{16, 12}}) {
        std::vector<float> gains(static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            mask.RowGains(width, height, y, gains.data());
            // A NaN fails both comparisons, so it is caught as well.
            for (float g : gains) Expect(g >= 0.0f && g <= 1.0f, "mask gains lie from 0 to 1");
        }
    }
}
