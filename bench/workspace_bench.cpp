// What a user waits for on a 12-megapixel photograph (4000 x 3000), against
// its parts measured in the same run:
//  - the first open -> Forward -> Inverse in a fresh program (main window,
//    equalizer and image windows) vs decoding the file alone plus the three
//    forward and three inverse bare transforms;
//  - repeated Forward and Inverse commands vs their bare transforms run
//    beside them, in the program and on a workspace alone (no windows),
//    which shows what the commands cost besides the display;
//  - moving a band bar of the equalizer (the live preview) vs one channel's
//    bare inverse transform;
//  - the peak resident memory of the first run, in a fresh process, vs the
//    data the two slots hold.
// All times are wall-clock, since the commands and transforms use every core.
// Commands and transforms are timed ten times each: a single run on a shared
// machine can be a tenth off.
#include "fft/Window.h"
#include "fft/transform2d.h"
#include "fileio/picturetools.h"
#include "model/Image.h"
#include "ui/ImageWin.h"
#include "ui/MainWindows.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "workspace/Workspace.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QSlider>
#include <algorithm>
#include <benchmark/benchmark.h>

#include "BenchPictures.h"
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

struct Timing {
    double seconds = 0;
    long iterations = 0;
    double Mean() const { return iterations ? seconds / double(iterations) : 0; }
};
Timing decodeOnly, bareForward, bareInverse, bareInverseOne, firstRun, forwardCommand,
    inverseCommand, bandMove, workspaceForward, workspaceInverse;
// The bare transforms run just before each repeated command.
Timing bareBesideForwardCommand, bareBesideInverseCommand, bareBesideWorkspaceForward,
    bareBesideWorkspaceInverse;

template <class F> void Measure(benchmark::State& state, Timing& timing, F run)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        timing.seconds += took.count();
        ++timing.iterations;
    }
}

// Each iteration runs the reference (the command's bare transforms) just
// before the command and times both: the machine's speed drifts over a run
// by more than the targets' margins, and a ratio of runs made side by side
// does not drift with it.
template <class Reference, class F>
void MeasureBeside(benchmark::State& state, Timing& timing, Timing& reference,
                   Reference runReference, F run)
{
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto start = Clock::now();
        runReference();
        const auto middle = Clock::now();
        run();
        const std::chrono::duration<double> took = Clock::now() - middle;
        const std::chrono::duration<double> tookReference = middle - start;
        state.SetIterationTime(took.count());
        timing.seconds += took.count();
        ++timing.iterations;
        reference.seconds += tookReference.count();
        ++reference.iterations;
    }
}

// A photograph-like picture: smooth colour gradients and waves plus noise,
// written as PNG once per run, under a name of this process's own so that
// runs side by side do not write over each other's file.
std::string photoName;  // set: the picture is already written
bool photoWritten = false;

std::string PhotoFile()
{
    std::string& name = photoName;
    if (!name.empty()) return name;
    name = QDir::tempPath().toStdString() + "/ondelle_workspace_bench_" +
           std::to_string(QCoreApplication::applicationPid()) + ".png";
    photoWritten = true;
    const QImage picture = PhotoLikePicture(kWidth, kHeight);
    picture.save(QString::fromStdString(name), "PNG");
    return name;
}

// The program's windows, linked as the application links them.
struct Program {
    Program()
    {
        InstallImageWindowFactory();
        form1 = std::make_unique<TForm1>();
        form2 = std::make_unique<TForm2>();
        ConnectMainWindows(*form1, *form2);
        form1->RadioGroup1->SetItemIndex(ItemIndexOf(WindowFunction::Hamming));
    }
    ~Program()
    {
        form2.reset();
        form1.reset();
        SetImageWindowFactory(nullptr);
    }
    void OpenForwardInverse()
    {
        form1->OpenImageFile(PhotoFile());
        Forward();
        form2->BitBtn1Click();
    }
    void Forward() { form1->BitBtn1Click(); }
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};

void BM_DecodeOnly(benchmark::State& state)
{
    const std::string file = PhotoFile();
    Measure(state, decodeOnly, [&] {
        DecodedPicture picture;
        DecodePictureFile(file, picture);
    });
}

// Three channels windowed once; the transforms alone, warm.
struct BareInputs {
    Array2D<ComplexFlt> windowed[3];
    Array2D<ComplexFlt> spectrum[3];
    BareInputs()
    {
        DecodedPicture picture;
        DecodePictureFile(PhotoFile(), picture);
        Array2D<int>* rgb = picture.channel;
        Transform2DOptions options{};
        options.centred = true;
        for (int c = 0; c < 3; ++c) {
            WindowRegion(rgb[c], Rect{0, 0, kWidth, kHeight}, WindowFunction::Hamming, windowed[c]);
            ForwardTransform2D(options, windowed[c], spectrum[c]);
        }
    }
};

BareInputs& Inputs()
{
    static BareInputs inputs;
    return inputs;
}

// The three forward or the three inverse transforms of a command, bare.
void BareForward3()
{
    static Array2D<ComplexFlt> out;
    Transform2DOptions options{};
    options.centred = true;
    for (int c = 0; c < 3; ++c) ForwardTransform2D(options, Inputs().windowed[c], out);
}

void BareInverse3()
{
    static Array2D<ComplexFlt> out;
    Transform2DOptions options{};
    options.centred = true;
    for (int c = 0; c < 3; ++c) InverseTransform2D(options, Inputs().spectrum[c], out);
}

void BM_BareForward3(benchmark::State& state)
{
    BareForward3();  // the result's array exists
    Measure(state, bareForward, BareForward3);
}

void BM_BareInverse3(benchmark::State& state)
{
    BareInverse3();
    Measure(state, bareInverse, BareInverse3);
}

void BM_BareInverse1(benchmark::State& state)
{
    BareInputs& in = Inputs();
    Array2D<ComplexFlt> out;
    Transform2DOptions options{};
    options.centred = true;
    Measure(state, bareInverseOne, [&] { InverseTransform2D(options, in.spectrum[0], out); });
}

// A command's first result goes into its slot in fresh blocks and the second
// is built in fresh blocks beside it; only from the third on does a result
// reuse the blocks the one before it pushed out of the slot. Two untimed runs
// make every timed run a repeated one.
template <class F> void WarmUp(F run)
{
    run();
    run();
}

// The commands on a workspace without windows, as the command line runs
// them, with the program's settings of the repeated commands below. These
// run before any program is made, so no window factory is installed.
struct BareWorkspace {
    Workspace workspace;
    Rect whole{0, 0, kWidth, kHeight};
    SpectrumFilter inverse;
    BareWorkspace()
    {
        DecodedPicture picture;
        DecodePictureFile(PhotoFile(), picture);
        workspace.TakePicture(picture, "photo");
        const int positions[kBandCount] = {-6, 3, -2, 5, -4, 8, 19};
        for (int k = 0; k < kBandCount; ++k)
            inverse.equalizer.bandGain[k] = BandGainFromPosition(positions[k]);
        inverse.window = WindowFunction::Hamming;
    }
};

void BM_WorkspaceForward(benchmark::State& state)
{
    BareWorkspace bare;
    WarmUp([&] { bare.workspace.Forward(bare.whole, WindowFunction::Hamming); });
    MeasureBeside(state, workspaceForward, bareBesideWorkspaceForward, BareForward3,
                  [&] { bare.workspace.Forward(bare.whole, WindowFunction::Hamming); });
}

void BM_WorkspaceInverse(benchmark::State& state)
{
    BareWorkspace bare;
    bare.workspace.Forward(bare.whole, WindowFunction::Hamming);
    WarmUp([&] { bare.workspace.Inverse(bare.inverse); });
    MeasureBeside(state, workspaceInverse, bareBesideWorkspaceInverse, BareInverse3,
                  [&] { bare.workspace.Inverse(bare.inverse); });
}

// Each iteration a fresh program: nothing is kept from an earlier run.
void BM_FirstOpenForwardInverse(benchmark::State& state)
{
    PhotoFile();
    for (auto _ : state) {
        auto program = std::make_unique<Program>();
        const auto start = std::chrono::steady_clock::now();
        program->OpenForwardInverse();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        firstRun.seconds += took.count();
        ++firstRun.iterations;
        state.PauseTiming();
        program.reset();
        state.ResumeTiming();
    }
}

std::unique_ptr<Program> warm;

Program& WarmProgram()
{
    if (!warm) {
        warm = std::make_unique<Program>();
        warm->OpenForwardInverse();
    }
    return *warm;
}

void BM_RepeatedForward(benchmark::State& state)
{
    Program& p = WarmProgram();
    // Forward transforms the working image, which the inverse replaced:
    // reopen so that it is the photograph again.
    p.form1->OpenImageFile(PhotoFile());
    WarmUp([&] { p.Forward(); });
    MeasureBeside(state, forwardCommand, bareBesideForwardCommand, BareForward3,
                  [&] { p.Forward(); });
}

void BM_RepeatedInverse(benchmark::State& state)
{
    Program& p = WarmProgram();
    const int positions[kBandCount] = {-6, 3, -2, 5, -4, 8, 19};
    for (int k = 0; k < kBandCount; ++k) p.form2->BandBar(k)->setValue(positions[k]);
    p.form2->RadioGroup1->SetItemIndex(ItemIndexOf(WindowFunction::Hamming));
    WarmUp([&] { p.form2->BitBtn1Click(); });
    MeasureBeside(state, inverseCommand, bareBesideInverseCommand, BareInverse3,
                  [&] { p.form2->BitBtn1Click(); });
}

// The preview redraw of one band bar step, as the user drags it.
void BM_BandBarMove(benchmark::State& state)
{
    Program& p = WarmProgram();
    p.form2->show();
    p.form2->resize(224, 576);
    QApplication::processEvents();
    int position = 0;
    Measure(state, bandMove, [&] {
        position = position == 3 ? -3 : 3;
        p.form2->TrackBar3->setValue(position);
    });
}

// In a fresh process: the first open -> Forward -> Inverse, then the peak
// resident memory and the bytes the two slots hold.
int PeakRun(const char* fileName)
{
    photoName = fileName;
    long peakKiB = 0;
    {
        Program program;
        program.OpenForwardInverse();
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) peakKiB = std::stol(line.substr(6));
    }
    const double slotMiB = double(kWidth) * kHeight * 3 * (sizeof(int) + sizeof(ComplexFlt));
    std::printf("%.1f %.1f\n", peakKiB / 1024.0, slotMiB / (1024.0 * 1024.0));
    return 0;
}

void ReportPeak(const char* self)
{
    const std::string command = std::string(self) + " --peak-run '" + PhotoFile() + "'";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return;
    double peak = 0, slotMiB = 0;
    const bool read = std::fscanf(child, "%lf %lf", &peak, &slotMiB) == 2;
    pclose(child);
    if (read && slotMiB > 0)
        std::printf("Peak memory of open -> Forward -> Inverse: %.0f MiB for %.0f MiB in the "
                    "slots, %.2f x\n",
                    peak, slotMiB, peak / slotMiB);
}

void Ratio(const char* name, const Timing& command, double parts, double target)
{
    if (command.Mean() <= 0 || parts <= 0) return;
    std::printf("%-34s %9.1f ms vs %9.1f ms: %.2f x (target <= %.2f)\n", name, command.Mean() * 1e3,
                parts * 1e3, command.Mean() / parts, target);
}

// A repeated command against the bare transforms run beside it, then against
// those measured on their own at the start.
void RepeatedRatio(const char* name, const Timing& command, const Timing& beside,
                   const Timing& alone, double target)
{
    Ratio(name, command, beside.Mean(), target);
    if (command.Mean() <= 0 || alone.Mean() <= 0) return;
    std::printf("%-34s %9.1f ms vs %9.1f ms: %.2f x\n", "  (bare transforms timed apart)",
                command.Mean() * 1e3, alone.Mean() * 1e3, command.Mean() / alone.Mean());
}
}  // namespace

BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_BareForward3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_BareInverse3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_BareInverse1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_WorkspaceForward)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_WorkspaceInverse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_FirstOpenForwardInverse)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_RepeatedForward)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_RepeatedInverse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_BandBarMove)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--peak-run") == 0) return PeakRun(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    warm.reset();
    Ratio("First open -> Forward -> Inverse", firstRun,
          decodeOnly.Mean() + bareForward.Mean() + bareInverse.Mean(), 1.25);
    RepeatedRatio("Repeated Forward", forwardCommand, bareBesideForwardCommand, bareForward, 1.15);
    RepeatedRatio("Repeated Inverse", inverseCommand, bareBesideInverseCommand, bareInverse, 1.15);
    RepeatedRatio("Forward, workspace alone", workspaceForward, bareBesideWorkspaceForward,
                  bareForward, 1.15);
    RepeatedRatio("Inverse, workspace alone", workspaceInverse, bareBesideWorkspaceInverse,
                  bareInverse, 1.15);
    Ratio("Band bar move (preview)", bandMove, bareInverseOne.Mean(), 0.4);
    ReportPeak(argv[0]);
    benchmark::Shutdown();
    if (photoWritten) std::remove(photoName.c_str());
    return 0;
}
