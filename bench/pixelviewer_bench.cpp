// Cost of what the pixel viewer and the histogram window do on every paint:
// the texts of one cell, a whole view of grid cells, the text export of a
// selection and one histogram plot.
#include "model/Image.h"
#include "platform/Bitmap.h"
#include "stats/PixelText.h"
#include "ui/FrmHistBox.h"
#include "ui/StringGrid.h"
#include "ui/TFDump.h"

#include <QApplication>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {
// Measures the per-paint work of the viewer and the histogram, mostly on one 512 x 512
// three-channel picture that is filled on the first request and shared from then on. Every request
// selects the whole picture again, so the text export covers all of it whatever ran before. The
// benchmarks build their forms and images ahead of the timed loops, and main creates the
// QApplication first because widgets cannot exist without one.
Int3chImage& Picture()
{
    static Int3chImage image;
    if (image.Width() == 0) {
        image.Resize(512, 512);
        // The mask wraps instead of clamping, which gives each channel a ramp of its own slope
        // within 0..255: at x = 100, y = 7 channel 2 holds 307 & 255 = 51.
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x) image.layer[c].rows[y][x] = (x * (c + 1) + y) & 255;
    }
    image.SelectAll();
    return image;
}

void BM_PixelTexts(benchmark::State& state)
{
    Int3chImage& img = Picture();
    PixelTextOptions options;
    options.intFormat = int(state.range(0));
    std::string s1, s2, s3;
    int x = 0;
    for (auto _ : state) {
        PixelTexts(&img, x, 7, options, s1, s2, s3);
        benchmark::DoNotOptimize(s1.data());
        // Steps through the columns and wraps from 511 to 0; the mask works because the width is a
        // power of two.
        x = (x + 1) & 511;
    }
}
BENCHMARK(BM_PixelTexts)->Arg(kIntDecimal)->Arg(kIntHexadecimal)->Arg(kIntCharacter);

void BM_ComplexTexts(benchmark::State& state)
{
    Cmplx3chImage img;
    img.Resize(64, 64);
    img.Fill(1.25);
    PixelTextOptions options;
    options.complexFormat = kComplexPhase;
    std::string s1, s2, s3;
    for (auto _ : state) {
        PixelTexts(&img, 5, 7, options, s1, s2, s3);
        benchmark::DoNotOptimize(s1.data());
    }
}
BENCHMARK(BM_ComplexTexts);

// A full paint of the viewer's grid at its design size, narrowest columns
// (the most cells).
void BM_GridPaint(benchmark::State& state)
{
    Int3chImage& img = Picture();
    Bitmap bitmap(512, 512);
    TFormDump form;
    form.resize(465, 394);
    form.show();
    form.BindImage(&img, &bitmap);
    for (int i = 0; i < 2; ++i) form.FormMouseWheelDown();
    form.CenterOn(256, 256);
    // Delivers the pending show and layout events, so the viewport has its size before the pixmap
    // is made to match it.
    QApplication::processEvents();
    QPixmap target(form.StringGrid1->viewport()->size());
    int cells = 0;
    for (auto _ : state) {
        form.StringGrid1->viewport()->render(&target);
        // Overwritten on each pass, so the counter gives the cells of one paint, not a sum.
        cells = (form.StringGrid1->VisibleColCount() + 2) * (form.StringGrid1->VisibleRowCount() + 2);
    }
    state.counters["cells"] = cells;
}
BENCHMARK(BM_GridPaint)->Unit(benchmark::kMicrosecond);

void BM_SaveText(benchmark::State& state)
{
    Int3chImage& img = Picture();
    const std::string path = "/tmp/ondelle_pixelviewer_bench.csv";
    for (auto _ : state) SavePixelValueText(path, &img, img.selection, {});
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_SaveText)->Unit(benchmark::kMillisecond);

// Count and draw one histogram frame at its widest plot.
void BM_HistogramPaint(benchmark::State& state)
{
    Int3chImage& img = Picture();
    TFrameHistBox frame;
    frame.resize(TFrameHistBox::kMaxPaintWidth + 6, 162);
    frame.show();
    QApplication::processEvents();
    frame.BindImage(&img, 1, QColor(0, 128, 0));
    for (auto _ : state) {
        frame.PaintBox1Paint();
        // Set after every paint so that the next one counts the pixels again and does not merely
        // redraw.
        frame.dirty = true;
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_HistogramPaint)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when constructed; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
