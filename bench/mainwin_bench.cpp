// The forward command on a 1920 x 1080 three-channel picture and the Inverse
// command on its spectrum with every band active, each against the bare
// transforms it runs, to show what the commands cost beyond the transforms
// (windowing, filtering, integer conversion, rendering the windows, the
// equalizer preview).
#include "fft/Window.h"
#include "fft/transform2d.h"
#include "model/Image.h"
#include "ui/ImageWin.h"
#include "ui/MainWindows.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QSlider>
#include <benchmark/benchmark.h>

#include "BenchPictures.h"
#include <cstdio>
#include <ctime>
#include <memory>

namespace {
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Timing {
    double seconds = 0;
    long iterations = 0;
    double Mean() const { return iterations ? seconds / double(iterations) : 0; }
};
Timing forwardCommand, forwardTransforms, inverseCommand, inverseTransforms;

// The three windows with real image windows and a picture in the working slot.
struct Program {
    Program()
    {
        InstallImageWindowFactory();
        form1 = std::make_unique<TForm1>();
        form2 = std::make_unique<TForm2>();
        // As the application links them: without it the equalizer has no
        // spectrum to transform back, and its Inverse does nothing.
        ConnectMainWindows(*form1, *form2);
        FillWithNoise(*form1->UseInt3chImage(), kWidth, kHeight);
        form1->FinishImage("bench");
        form1->RadioGroup1->SetItemIndex(ItemIndexOf(WindowFunction::Hamming));
    }
    ~Program()
    {
        form2.reset();
        form1.reset();
        SetImageWindowFactory(nullptr);
    }
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};

// Made on first use, gone before the application object is.
std::unique_ptr<Program> program;

Program& TheProgram()
{
    if (!program) program = std::make_unique<Program>();
    return *program;
}

template <class F> void Measure(benchmark::State& state, Timing& timing, F run)
{
    for (auto _ : state) {
        // Processor time, so that other work on the machine does not count.
        const std::clock_t start = std::clock();
        run();
        timing.seconds += double(std::clock() - start) / CLOCKS_PER_SEC;
        ++timing.iterations;
    }
}

void BM_ForwardCommand(benchmark::State& state)
{
    Program& p = TheProgram();
    Measure(state, forwardCommand, [&] { p.form1->BitBtn1Click(); });
}

void BM_ForwardTransformsOnly(benchmark::State& state)
{
    Program& p = TheProgram();
    auto* image = ImageCast<Int3chImage>(p.form1->workImage.get());
    Array2D<ComplexFlt> windowed[3], out;
    for (int c = 0; c < 3; ++c)
        WindowRegion(image->layer[c], image->selection, WindowFunction::Hamming, windowed[c]);
    Transform2DOptions options{};
    options.centred = 1;
    Measure(state, forwardTransforms, [&] {
        for (int c = 0; c < 3; ++c) ForwardTransform2D(options, windowed[c], out);
    });
}

// The two finishing steps of the forward command on their own: redrawing the
// spectrum's window, and the equalizer taking the spectrum (magnitudes, bands
// reset, preview).
void BM_SpectrumWindowRefresh(benchmark::State& state)
{
    Program& p = TheProgram();
    if (!p.form1->freqImage) p.form1->BitBtn1Click();
    for (auto _ : state) p.form1->freqImage->RefreshImageWin();
}

void BM_EqualizerTakesSpectrum(benchmark::State& state)
{
    Program& p = TheProgram();
    if (!p.form1->freqImage) p.form1->BitBtn1Click();
    for (auto _ : state) p.form2->SetFrequencyImage(p.form1->freqImage.get());
}

void PrepareInverse(Program& p)
{
    if (!p.form1->freqImage || p.form1->freqImage->Width() != kWidth) p.form1->BitBtn1Click();
    const int positions[kBandCount] = {-6, 3, -2, 5, -4, 8, 19};
    for (int k = 0; k < kBandCount; ++k) p.form2->BandBar(k)->setValue(positions[k]);
    p.form2->RadioGroup1->SetItemIndex(ItemIndexOf(WindowFunction::Hamming));
}

void BM_InverseCommand(benchmark::State& state)
{
    Program& p = TheProgram();
    PrepareInverse(p);
    Measure(state, inverseCommand, [&] { p.form2->BitBtn1Click(); });
}

void BM_InverseTransformsOnly(benchmark::State& state)
{
    Program& p = TheProgram();
    PrepareInverse(p);
    auto* spectrum = ImageCast<Cmplx3chImage>(p.form1->freqImage.get());
    Array2D<ComplexFlt> out;
    Transform2DOptions options{};
    options.centred = 1;
    Measure(state, inverseTransforms, [&] {
        for (int c = 0; c < 3; ++c) InverseTransform2D(options, spectrum->layer[c], out);
    });
}

void ReportShare(const char* name, const Timing& command, const Timing& transforms)
{
    if (command.Mean() <= 0) return;
    const double share = 1.0 - transforms.Mean() / command.Mean();
    std::printf("%s: command %.1f ms, transforms %.1f ms, outside the transforms %.1f %%\n", name,
                command.Mean() * 1e3, transforms.Mean() * 1e3, share * 100.0);
}
}  // namespace

BENCHMARK(BM_ForwardCommand)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ForwardTransformsOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SpectrumWindowRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqualizerTakesSpectrum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InverseCommand)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InverseTransformsOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    program.reset();
    ReportShare("Forward", forwardCommand, forwardTransforms);
    ReportShare("Inverse", inverseCommand, inverseTransforms);
    benchmark::Shutdown();
    return 0;
}
