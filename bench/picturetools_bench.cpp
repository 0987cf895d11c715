// Speed of moving pixels between channel arrays and bitmaps: image windows
// convert their display planes on every redraw, and every opened picture goes
// through PictureToInts.
#include "fileio/picturetools.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

// All three planes get the same diagonal gradient, which wraps at 256: x = 100, y = 0 gives 300,
// stored as 44.
void FillPlanes(int side, Array2D<unsigned char>& red, Array2D<unsigned char>& green,
                Array2D<unsigned char>& blue)
{
    for (Array2D<unsigned char>* plane : {&red, &green, &blue}) {
        plane->Resize(side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                (*plane)[y][x] = static_cast<unsigned char>(x * 3 + y * 5);
    }
}

void BM_BytesToPicture(benchmark::State& state)
{
    const int side = int(state.range(0));
    Array2D<unsigned char> red, green, blue;
    FillPlanes(side, red, green, blue);
    // Declared outside the loop, so after the first iteration the conversion writes into a picture
    // that already has the right size.
    Picture picture;
    for (auto _ : state) {
        BytesToPicture(red, green, blue, picture);
        // Read-only access: constBits, unlike bits, never makes Qt detach and copy the image,
        // which would be timed too.
        benchmark::DoNotOptimize(picture.Graphic().constBits());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_BytesToPicture)->Arg(640)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_PictureToInts(benchmark::State& state)
{
    const int side = int(state.range(0));
    Array2D<unsigned char> red, green, blue;
    FillPlanes(side, red, green, blue);
    Picture picture;
    // The source picture is built once, untimed, by the opposite conversion.
    BytesToPicture(red, green, blue, picture);
    Array2D<int> r, g, b;
    for (auto _ : state) {
        PictureToInts(picture, r, g, b);
        benchmark::DoNotOptimize(r.data);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_PictureToInts)->Arg(640)->Arg(2048)->Unit(benchmark::kMillisecond);

// The blinking selection frame of a large selection.
void BM_DrawPlanesFrame(benchmark::State& state)
{
    const int side = int(state.range(0));
    Array2D<unsigned char> red, green, blue;
    FillPlanes(side, red, green, blue);
    Bitmap bitmap(side, side);
    Canvas canvas(bitmap);
    int offset = 0;
    for (auto _ : state) {
        DrawPlanesFrame(red, green, blue, Rect{0, 0, side, side}, canvas, offset);
        // Alternates the offset between 0 and 128, so successive frames are drawn in two phases,
        // as when blinking.
        offset ^= 128;
    }
    // The work is counted along the four sides rather than over the area: 4 * 2048 = 8192 items
    // per frame.
    state.SetItemsProcessed(state.iterations() * 4 * side);
}
BENCHMARK(BM_DrawPlanesFrame)->Arg(2048)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Comes before benchmark::Initialize so that Qt first takes its own options, such as
    // -platform, out of argv; otherwise they would be reported as unrecognized and end the program
    // with 1.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
