/*
 * Exercises the image classes, from their defaults and sizing to stream records, windows and
 * visiting by concrete type. There are six kinds, one-channel and three-channel, with int, float
 * or complex samples, and the kind number 1 to 6 ties the checks of casts, names and visits
 * together. Samples sit in one Array2D per channel, and the selection follows the size. Window
 * calls go through imageWin, which the window test fills from a fake factory that logs what
 * happens.
 */
#include "model/Image.h"
#include "support/FakeImageWindow.h"

#include <gtest/gtest.h>

#include <type_traits>

TEST(Image, NewImagesHaveTheirKindsDefaults)
{
    IntImage i;
    EXPECT_EQ(i.Kind(), 1);
    EXPECT_EQ(i.Width(), 0);
    EXPECT_EQ(i.Height(), 0);
    EXPECT_EQ(i.channels, 1);
    EXPECT_EQ(i.colorSpace, 100);
    EXPECT_EQ(i.whiteLevel, 255.0);
    EXPECT_EQ(i.gamma, 2.2);
    EXPECT_EQ(i.imageWin, nullptr);
    // Without a window the caption falls back to this text, and the three window calls below must
    // do nothing, not follow the null imageWin.
    EXPECT_EQ(i.ImageWinCaption(), "NoName?");
    EXPECT_FALSE(i.IsImageWinVisible());
    i.RefreshImageWin();
    i.ShowImageWin();
    i.HideImageWin();

    Cmplx3chImage c;
    EXPECT_EQ(c.Kind(), 6);
    EXPECT_EQ(c.channels, 3);
    EXPECT_EQ(c.colorSpace, 0);
    EXPECT_EQ(c.whiteLevel, 1.0);
    EXPECT_STREQ(ImageKindName[c.Kind()], "Complex 3ch");
    // A plain Image has kind 0, so the name table needs an entry at that index.
    EXPECT_STREQ(ImageKindName[0], "(Unknown)");
}

TEST(Image, CheckedDownCasts)
{
    Int3chImage i3;
    // The cast goes by the exact kind: IntImage shares the sample type and Flt3chImage the channel
    // count, but neither matches. A null pointer comes back as null.
    Image* img = &i3;
    EXPECT_EQ(ImageCast<Int3chImage>(img), &i3);
    EXPECT_EQ(ImageCast<IntImage>(img), nullptr);
    EXPECT_EQ(ImageCast<Flt3chImage>(img), nullptr);
    EXPECT_EQ(ImageCast<Int3chImage>(static_cast<Image*>(nullptr)), nullptr);
}

TEST(Image, ResizeSelectsAllAndFillConvertsPerKind)
{
    Int3chImage i3;
    i3.Resize(4, 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(i3.layer[c].width, 4);
        EXPECT_EQ(i3.layer[c].height, 3);
    }
    // Right and bottom are exclusive, so selecting all of a 4 x 3 image gives 4 and 3, not 3 and
    // 2.
    EXPECT_EQ(i3.selection.right, 4);
    EXPECT_EQ(i3.selection.bottom, 3);

    IntImage i;
    i.Resize(1, 1);
    // Int samples drop the fraction towards zero: 2.9 becomes 2 and -2.9 becomes -2, where
    // rounding would give 3 and -3.
    i.Fill(2.9);
    EXPECT_EQ(i.layer[0].rows[0][0], 2);
    i.Fill(-2.9);
    EXPECT_EQ(i.layer[0].rows[0][0], -2);

    FltImage f;
    f.Resize(1, 1);
    f.Fill(2.9);
    EXPECT_EQ(f.layer[0].rows[0][0], 2.9f);

    CmplxImage c;
    c.Resize(1, 1);
    c.Fill(1.5);
    c.Add(1);
    EXPECT_EQ(c.layer[0].rows[0][0], ComplexFlt(2.5f, 0));
    // The four operations chain on one sample: (2.5 - 0.5) * 3 / 2 is 3, and the imaginary part
    // stays 0 throughout.
    c.Subtract(0.5);
    c.Multiply(3);
    c.Divide(2);
    EXPECT_EQ(c.layer[0].rows[0][0], ComplexFlt(3.0f, 0));
}

TEST(Image, StreamRecordLayoutAndLoad)
{
    IntImage i;
    i.Resize(2, 1);
    i.layer[0].rows[0][0] = -1;
    i.layer[0].rows[0][1] = 0x01020304;
    i.colorSpace = 7;
    MemoryStream s;
    EXPECT_EQ(i.SaveToStream(&s), 0);
    // 4 bytes of colour space, 8 of white level, 4 each of width and height, then two 4-byte
    // samples make 28. Gamma has no place in the record.
    ASSERT_EQ(s.Bytes().size(), 28u);
    // Numbers are stored with the low byte first, so 0x01020304 ends the record as 4, 3, 2, 1.
    const unsigned char expected[] = {7, 0, 0, 0, 0, 0, 0, 0, 0,    0xE0, 0x6F, 0x40,  // 255.0
                                      2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), s.Bytes().begin()));

    Cmplx3chImage c;
    c.Resize(2, 1);
    MemoryStream cs;
    c.SaveToStream(&cs);
    // Colour space and white level are stored once, 12 bytes, but each channel brings its own
    // extents: 12 + 3 * (8 + 2 * 8) = 84.
    EXPECT_EQ(cs.Bytes().size(), 84u);

    // Loading a 2 x 1 record into 5 x 5 channels shrinks them and selects all.
    IntImage big;
    big.Resize(5, 5);
    big.selection = Rect{1, 1, 2, 2};
    // Saving left the stream at its end, so it must be rewound before the record can be read.
    s.Seek(0);
    EXPECT_EQ(big.LoadFromStream(&s), 0);
    EXPECT_EQ(big.Width(), 2);
    EXPECT_EQ(big.Height(), 1);
    EXPECT_EQ(big.colorSpace, 7);
    EXPECT_EQ(big.layer[0].rows[0][1], 0x01020304);
    EXPECT_EQ(big.selection.right, 2);
    EXPECT_EQ(big.selection.bottom, 1);
}

TEST(Image, DamagedRecordsAreRefusedAndLeaveTheImageAsItWas)
{
    IntImage src;
    src.Resize(3, 2);
    src.Fill(9);
    MemoryStream good;
    src.SaveToStream(&good);
    // The edits below depend on the record layout: the width is at bytes 12 to 15 and the height
    // at 16 to 19.
    std::vector<unsigned char> bytes = good.Bytes();

    std::vector<std::vector<unsigned char>> damaged;
    damaged.emplace_back(bytes.begin(), bytes.end() - 1);    // truncated samples
    damaged.emplace_back(bytes.begin(), bytes.begin() + 6);  // truncated header
    auto hugeClaim = bytes;
    // Both extents become 0x7FFFFFFF, while the record still holds only six samples.
    hugeClaim[12] = 0xFF, hugeClaim[13] = 0xFF, hugeClaim[14] = 0xFF, hugeClaim[15] = 0x7F;
    hugeClaim[16] = 0xFF, hugeClaim[17] = 0xFF, hugeClaim[18] = 0xFF, hugeClaim[19] = 0x7F;
    damaged.push_back(hugeClaim);
    auto negative = bytes;
    // Byte 15 is the top byte of the width, so setting its high bit turns 3 into a negative
    // number.
    negative[15] = 0x80;
    damaged.push_back(negative);
    // One extent 0, the other 2^31 - 1: no samples, but a table of 2^31 rows.
    for (int zero : {12, 16}) {
        std::vector<unsigned char> emptyRows(bytes.begin(), bytes.begin() + 20);
        // Both extents are first set to 2^31 - 1, then the one at offset 12 or 16 is cleared. A
        // check of the sample bytes alone would accept this record, as zero samples are needed.
        for (int i = 0; i < 8; ++i) emptyRows[12 + i] = i % 4 == 3 ? 0x7F : 0xFF;
        for (int i = 0; i < 4; ++i) emptyRows[zero + i] = 0;
        damaged.push_back(emptyRows);
    }

    for (const auto& record : damaged) {
        IntImage img;
        img.Resize(1, 1);
        img.Fill(4);
        MemoryStream s(record);
        // The image must keep its own size and sample after a failure, so a half-read record may
        // not show in it.
        EXPECT_EQ(img.LoadFromStream(&s), -1);
        EXPECT_EQ(img.Width(), 1);
        EXPECT_EQ(img.layer[0].rows[0][0], 4);
        EXPECT_EQ(img.colorSpace, 100);
    }
}

TEST(Image, WindowOperationsGoThroughTheWindow)
{
    std::vector<std::string> log;
    {
        // The log is declared outside this block because entries are still written while the image
        // and its window are destroyed.
        ScopedFakeWindowFactory factory(&log);
        auto img = std::make_unique<IntImage>();
        img->MakeImageWin();
        ASSERT_NE(img->imageWin, nullptr);
        ImageWindow* first = img->imageWin.get();
        // A second call must keep the existing window, not replace it.
        img->MakeImageWin();
        EXPECT_EQ(img->imageWin.get(), first);
        EXPECT_EQ(img->ImageWinCaption(), "Image0");

        img->RefreshImageWin();  // hidden: nothing
        img->HideImageWin();     // hidden: nothing
        img->ShowImageWin();
        EXPECT_TRUE(img->IsImageWinVisible());
        img->RefreshImageWin();
        img->HideImageWin();
        img->ShowImageWin();
        img.reset();
    }
    // The calls made while hidden leave no entry. The last two entries come from img.reset(),
    // which closes the visible window before destroying it.
    const std::vector<std::string> expected = {"show", "update(true)", "hide",
                                               "show", "close",        "destroyed"};
    EXPECT_EQ(log, expected);
}

TEST(ImageVisit, ReachesEachKindAsItself)
{
    IntImage i1;
    FltImage f1;
    CmplxImage c1;
    Int3chImage i3;
    Flt3chImage f3;
    Cmplx3chImage c3;
    Image none;
    const struct Case {
        Image* image;
        int kind;  // 0: not visited
    } cases[] = {{&i1, 1}, {&f1, 2}, {&c1, 3},   {&i3, 4},
                 {&f3, 5}, {&c3, 6}, {&none, 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        int seen = 0;
        bool sameObject = false;
        // The generic lambda is instantiated for each concrete kind, so K::kKind is that class's
        // own constant. The return value tells whether the lambda ran: it does not for a plain
        // Image or for null.
        const bool visited = VisitImage(c.image, [&](auto& kind) {
            using K = std::remove_reference_t<decltype(kind)>;
            static_assert(!std::is_const_v<K>, "a mutable image is visited mutable");
            seen = K::kKind;
            // The address must match, which proves that the visitor is handed the image itself and
            // not a copy.
            sameObject = static_cast<Image*>(&kind) == c.image;
            EXPECT_EQ(int(K::kKindId), K::kKind);
        });
        EXPECT_EQ(visited, c.kind != 0);
        EXPECT_EQ(seen, c.kind);
        EXPECT_EQ(sameObject, c.kind != 0);

        int constSeen = 0;
        VisitImage(static_cast<const Image*>(c.image), [&](const auto& kind) {
            using K = std::remove_reference_t<decltype(kind)>;
            static_assert(std::is_const_v<K>, "a const image stays const");
            constSeen = K::kKind;
        });
        EXPECT_EQ(constSeen, c.kind);
        if (c.image) {
            EXPECT_EQ(int(c.image->KindId()), c.kind);
        }
    }
}

TEST(ImageVisit, ColourSpaceIdsKeepTheirStoredCodes)
{
    // Saved records begin with this number, so changing a code would make stored images load with
    // a different colour space.
    const struct Case {
        ColorSpaceId id;
        int code;
    } cases[] = {{ColorSpaceId::RGB, 0}, {ColorSpaceId::YCrCb, 1}, {ColorSpaceId::HSV, 2},
                 {ColorSpaceId::XYZ, 3}, {ColorSpaceId::Lab, 4},   {ColorSpaceId::OneChannel, 100}};
    for (const Case& c : cases) {
        Int3chImage image;
        image.SetColorSpace(c.id);
        EXPECT_EQ(image.colorSpace, c.code);
        EXPECT_EQ(image.ColorSpace(), c.id);
    }
    EXPECT_EQ(IntImage().ColorSpace(), ColorSpaceId::OneChannel);
}
