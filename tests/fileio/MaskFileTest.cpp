/*
 * Tests how spectrum masks are saved to and loaded from JSON files. Good files must give back the
 * same shapes down to the last bit of each double. Bad files must be refused with a message, read
 * through LastFileError after the failed call, that names the file and the fault, while the mask
 * passed in keeps its shapes. A save that fails part way must leave the earlier file as it was.
 */
#include "fileio/MaskFile.h"

#include "fileio/AtomicFile.h"
#include "fileio/FileSizeLimit.h"
#include "fileio/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// One shape of each kind. The tests reach them by index, so the order matters: 0 spot, 1 ring, 2
// wedge, 3 lattice.
const char* const kDocumentedExample = R"({"ondelle-mask": 1,
 "shapes": [
   {"kind": "spot", "fx": 0.125, "fy": -0.0625, "radius": 0.01, "mode": "stop", "softness": 0.0},
   {"kind": "ring", "r0": 0.2, "r1": 0.5, "mode": "stop", "softness": 0.01},
   {"kind": "wedge", "angle": 30, "halfWidth": 5, "r0": 0.0, "r1": 0.5, "mode": "stop", "softness": 2},
   {"kind": "lattice", "ax": 0.1, "ay": 0.0, "bx": 0.0, "by": 0.1, "radius": 0.01, "mode": "pass", "softness": 0.0}
 ]})";

// Comparison is exact, without a tolerance, because the file has to carry doubles without loss. A
// difference in length ends only this helper, before it could index past the shorter list; the
// calling test goes on.
void ExpectSameShapes(const std::vector<MaskShape>& a, const std::vector<MaskShape>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const MaskShape &p = a[i], &q = b[i];
        EXPECT_EQ(p.kind, q.kind) << i;
        EXPECT_EQ(p.mode, q.mode) << i;
        // The listed fields are compared whatever the shape's kind, so those a kind does not use
        // must match too. A new number in MaskShape is not compared until it is added here.
        const double MaskShape::*fields[] = {
            &MaskShape::softness, &MaskShape::fx, &MaskShape::fy,    &MaskShape::radius,
            &MaskShape::r0,       &MaskShape::r1, &MaskShape::angle, &MaskShape::halfWidth,
            &MaskShape::ax,       &MaskShape::ay, &MaskShape::bx,    &MaskShape::by};
        for (auto f : fields) EXPECT_EQ(p.*f, q.*f) << "shape " << i;
    }
}

}  // namespace

TEST(MaskFile, ReadsTheDocumentedFormatAndRoundTripsEveryDouble)
{
    TempFolder folder;
    const std::string example = folder.Path("example.mask.json");
    WriteFileBytes(example, Bytes(kDocumentedExample));
    SpectrumMask read;
    ASSERT_EQ(LoadMaskFile(example, read), 0) << LastFileError();
    ASSERT_EQ(read.Shapes().size(), 4u);
    const MaskShape& wedge = read.Shapes()[2];
    EXPECT_EQ(wedge.kind, MaskShapeKind::Wedge);
    EXPECT_EQ(wedge.angle, 30);
    EXPECT_EQ(wedge.halfWidth, 5);
    EXPECT_EQ(wedge.softness, 2);
    EXPECT_EQ(read.Shapes()[3].mode, MaskMode::Pass);
    // -0.0625 is -1/16, which a double holds exactly, so plain equality is right.
    EXPECT_EQ(read.Shapes()[0].fy, -0.0625);

    // Awkward doubles and every kind survive a save and a load exactly.
    std::vector<MaskShape> shapes = read.Shapes();
    // These values need up to 17 significant digits: 0.1 + 0.2 is 0.30000000000000004 and would
    // come back as 0.3 if fewer were written. -179.99999999999997 and the value after 0.1 are the
    // closest neighbours of round numbers. The shapes must also stay valid, or the load would
    // refuse them: r1 drops to about 0.3 but is still above r0 at 0.2.
    shapes[0].fx = 1.0 / 3.0;
    shapes[0].radius = 1e-17;
    shapes[1].r1 = 0.1 + 0.2;
    shapes[2].angle = -179.99999999999997;
    shapes[3].by = std::nextafter(0.1, 1.0);
    const SpectrumMask mask(shapes);
    const std::string saved = folder.Path("saved.mask.json");
    ASSERT_EQ(SaveMaskFile(saved, mask), 0) << LastFileError();
    SpectrumMask again;
    ASSERT_EQ(LoadMaskFile(saved, again), 0) << LastFileError();
    ExpectSameShapes(again.Shapes(), shapes);

    // An empty mask is a file too.
    ASSERT_EQ(SaveMaskFile(saved, SpectrumMask()), 0);
    // again still holds four shapes from the load above, so an empty result shows that a load
    // replaces the contents instead of adding to them.
    ASSERT_EQ(LoadMaskFile(saved, again), 0) << LastFileError();
    EXPECT_TRUE(again.IsEmpty());
}

TEST(MaskFile, FailedSaveLeavesTheOldFile)
{
    TempFolder folder;
    const std::string path = folder.Path("kept.mask.json");
    WriteFileBytes(path, Bytes(kDocumentedExample));
    // 400 shapes need far more than the 512 bytes allowed below, even at two characters each, so
    // the save is certain to run into the limit.
    std::vector<MaskShape> many(400);
    for (std::size_t i = 0; i < many.size(); ++i) many[i].radius = 0.001 * double(i);
    {
        // The old file is written before the limit starts, and the limit ends with the block,
        // before the checks.
        FileSizeLimit limit(512);
        EXPECT_EQ(SaveMaskFile(path, SpectrumMask(many)), -1);
    }
    EXPECT_FALSE(LastFileError().empty());
    // Byte for byte the earlier content: neither cut short nor partly overwritten.
    EXPECT_EQ(ReadFileBytes(path), Bytes(kDocumentedExample));
    EXPECT_EQ(SaveMaskFile(folder.Path("no/such/folder.mask.json"), SpectrumMask(many)), -1);
}

// Each broken file is refused with the file's name and what is wrong in it,
// and the mask already held stays as it was.
TEST(MaskFile, MalformedFilesAreRefusedByFieldAndChangeNothing)
{
    // A valid shape to build on. Placed first in a list, it shows that the message names the
    // faulty shape and not merely the first one.
    const std::string spot =
        R"({"kind": "spot", "fx": 0.1, "fy": 0.2, "radius": 0.01, "mode": "stop", "softness": 0})";
    auto file = [](const std::string& shapes) {
        return R"({"ondelle-mask": 1, "shapes": [)" + shapes + "]}";
    };
    // error is a part of the expected message, not all of it. Shapes are numbered from 1 there, so
    // the ring after a good spot is shape 2. NaN is no JSON value, and 1e999 is too large for a
    // double; both are refused as not JSON. The lattice vectors (0.1, 0) and (0.2, 0) lie on one
    // line and so span no lattice.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {R"({"ondelle-mask": 1, "shapes": [)", "not JSON"},
        {"", "not JSON"},
        {file(
             R"({"kind": "spot", "fx": NaN, "fy": 0, "radius": 0.01, "mode": "stop", "softness": 0})"),
         "not JSON"},
        {file(
             R"({"kind": "spot", "fx": 1e999, "fy": 0, "radius": 0.01, "mode": "stop", "softness": 0})"),
         "not JSON"},
        {R"({"ondelle-mask": 2, "shapes": []})", "version 2"},
        {R"({"ondelle-mask": "1", "shapes": []})", "version \"1\""},
        {R"({"shapes": []})", "no \"ondelle-mask\""},
        {"[1, 2]", "not a mask file"},
        {R"({"ondelle-mask": 1})", "missing field \"shapes\""},
        {R"({"ondelle-mask": 1, "shapes": {}})", "\"shapes\" is not a list"},
        {R"({"ondelle-mask": 1, "shapes": [], "comment": 3})", "unknown field \"comment\""},
        {file("7"), "shape 1: is not an object"},
        {file(R"({"kind": "star", "mode": "stop", "softness": 0})"),
         "shape 1: unknown kind \"star\""},
        {file(R"({"kind": 3, "mode": "stop", "softness": 0})"), "shape 1: field \"kind\""},
        {file(R"({"kind": "spot", "fx": 0.1, "fy": 0.2, "mode": "stop", "softness": 0})"),
         "shape 1: missing field \"radius\""},
        {file(spot + ", " + R"({"kind": "ring", "r0": 0.1, "mode": "stop", "softness": 0})"),
         "shape 2: missing field \"r1\""},
        {file(
             R"({"kind": "spot", "fx": 0.1, "fy": 0.2, "radius": -0.01, "mode": "stop", "softness": 0})"),
         "shape 1: radius is negative"},
        {file(
             R"({"kind": "spot", "fx": 0.1, "fy": 0.2, "radius": "0.01", "mode": "stop", "softness": 0})"),
         "shape 1: field \"radius\" is not a number"},
        {file(
             R"({"kind": "spot", "fx": 0.1, "fy": true, "radius": 0.01, "mode": "stop", "softness": 0})"),
         "shape 1: field \"fy\" is not a number"},
        {file(R"({"kind": "ring", "r0": 0.3, "r1": 0.2, "mode": "stop", "softness": 0})"),
         "shape 1: r1 is less than r0"},
        {file(R"({"kind": "ring", "r0": 0.1, "r1": 0.2, "mode": "block", "softness": 0})"),
         "shape 1: field \"mode\""},
        {file(R"({"kind": "ring", "r0": 0.1, "r1": 0.2, "mode": "stop", "softness": -1})"),
         "shape 1: softness is negative"},
        {file(
             R"({"kind": "ring", "r0": 0.1, "r1": 0.2, "mode": "stop", "softness": 0, "radius": 1})"),
         "shape 1: unknown field \"radius\" for a ring"},
        {file(
             R"({"kind": "lattice", "ax": 0.1, "ay": 0, "bx": 0.2, "by": 0, "radius": 0.01, "mode": "pass", "softness": 0})"),
         "shape 1: the basis vectors"},
        {std::string(100, '[') + std::string(100, ']'), "nested too deeply"},
        {file([&] {
             // One spot plus kMaxMaskShapes more is one over the limit. The case after this one is
             // a good file followed by spaces, which JSON allows, so its size is the only reason
             // to refuse it.
             std::string many = spot;
             for (std::size_t i = 0; i < kMaxMaskShapes; ++i) many += ", " + spot;
             return many;
         }()),
         "more than 1000 shapes"},
        {file(spot) + std::string(std::size_t(kMaxMaskFileBytes), ' '), "too large"},
    };
    TempFolder folder;
    const std::string path = folder.Path("broken.mask.json");
    for (const auto& c : cases) {
        WriteFileBytes(path, Bytes(c.text));
        // Holds one default shape, so a load that cleared or filled the mask before failing would
        // show in the count below.
        SpectrumMask mask({MaskShape{}});
        EXPECT_EQ(LoadMaskFile(path, mask), -1) << c.error;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the path and a colon.
        EXPECT_EQ(LastFileError().rfind(path + ": ", 0), 0u) << LastFileError();
        EXPECT_NE(LastFileError().find(c.error), std::string::npos)
            << "expected \"" << c.error << "\" in: " << LastFileError();
        EXPECT_EQ(mask.Shapes().size(), 1u) << c.error;
    }
    SpectrumMask mask;
    EXPECT_EQ(LoadMaskFile(folder.Path("missing.mask.json"), mask), -1);
    EXPECT_NE(LastFileError().find("does not exist"), std::string::npos) << LastFileError();
    // A folder exists at its path, so this must fail for another reason than the missing file
    // above.
    std::filesystem::create_directory(folder.Path("folder.mask.json"));
    EXPECT_EQ(LoadMaskFile(folder.Path("folder.mask.json"), mask), -1);
    EXPECT_NE(LastFileError().find("folder"), std::string::npos) << LastFileError();
}
