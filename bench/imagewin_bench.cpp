// Speed of the image window's rendering: a full recompute (colour conversion,
// channel extraction, tone mapping, bitmap) and a re-map (tone mapping and
// bitmap only, as after a white level or gamma change), and painting a zoomed
// view, which must cost what the viewport shows, not what the zoom spans.
#include "ui/ImageWin.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

template <class K> std::unique_ptr<K> MakeImage(int w, int h)
{
    auto img = std::make_unique<K>();
    img->Resize(w, h);
    for (int c = 0; c < K::kChannels; ++c)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = (x * 7 + y * 13 + c * 71) % 300;
                if constexpr (std::is_same_v<typename K::Element, ComplexFlt>)
                    img->layer[c][y][x] = ComplexFlt(v / 300.0f - 0.5f, (x - y) / float(w));
                else
                    img->layer[c][y][x] = typename K::Element(v);
            }
    img->MakeImageWin();
    return img;
}

TFormImageWin* Win(Image* img) { return dynamic_cast<TFormImageWin*>(img->imageWin.get()); }

template <class K> void UpdateDisplay(benchmark::State& state, int w, int h, bool recompute)
{
    auto img = MakeImage<K>(w, h);
    TFormImageWin* win = Win(img.get());
    win->UpdateDisplay(true);
    for (auto _ : state) {
        // A change of white level, as the user makes it, for the re-map.
        img->whiteLevel = img->whiteLevel == 255.0 ? 254.0 : 255.0;
        win->UpdateDisplay(recompute);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(w) * h);
}

void BM_Int3ch_4000x3000_Recompute(benchmark::State& s) { UpdateDisplay<Int3chImage>(s, 4000, 3000, true); }
void BM_Int3ch_4000x3000_Remap(benchmark::State& s) { UpdateDisplay<Int3chImage>(s, 4000, 3000, false); }
void BM_Int3ch_4000x3000_YCrCb_Recompute(benchmark::State& state)
{
    auto img = MakeImage<Int3chImage>(4000, 3000);
    img->colorSpace = 1;
    TFormImageWin* win = Win(img.get());
    for (auto _ : state) win->UpdateDisplay(true);
    state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
void BM_Cmplx_2048x2048_Recompute(benchmark::State& s) { UpdateDisplay<CmplxImage>(s, 2048, 2048, true); }
void BM_Cmplx_2048x2048_Remap(benchmark::State& s) { UpdateDisplay<CmplxImage>(s, 2048, 2048, false); }

// Paints the viewport of a 700 x 500 window on a 4000 x 3000 picture at the
// zoom given in percent, scrolled to the middle.
void BM_PaintView(benchmark::State& state)
{
    auto img = MakeImage<Int3chImage>(4000, 3000);
    TFormImageWin* win = Win(img.get());
    win->resize(700, 500);
    img->ShowImageWin();
    win->ComboBox2->setEditText(QString::number(state.range(0)));
    win->ApplyZoom();
    win->ScrollToPixel(2000, 1500);
    QWidget* view = win->ScrollBox1->viewport();
    for (auto _ : state) {
        QPixmap shot = view->grab();
        benchmark::DoNotOptimize(shot);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(view->width()) * view->height());
    img->HideImageWin();
}

BENCHMARK(BM_Int3ch_4000x3000_Recompute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Int3ch_4000x3000_Remap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Int3ch_4000x3000_YCrCb_Recompute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cmplx_2048x2048_Recompute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cmplx_2048x2048_Remap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintView)->Arg(100)->Arg(1600)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallImageWindowFactory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetImageWindowFactory(nullptr);
    return 0;
}
