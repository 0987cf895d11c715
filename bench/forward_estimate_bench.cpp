// The Forward command as the user sees it, from the click to the spectrum on
// screen, beside the time the main window estimated for it, for the sizes
// people meet: to check that the estimate predicts the command.
#include "fft/TimeModel.h"
#include "model/Image.h"
#include "ui/ImageWin.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QLineEdit>
#include <algorithm>
#include <benchmark/benchmark.h>

#include "BenchPictures.h"
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

struct Program {
    Program(int width, int height)
    {
        InstallImageWindowFactory();
        form1 = std::make_unique<TForm1>();
        form2 = std::make_unique<TForm2>();
        FillWithNoise(*form1->UseInt3chImage(), width, height);
        form1->show();
        form1->FinishImage("bench");
        QApplication::processEvents();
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

// Each run is the first Forward of a freshly opened picture, as the user
// meets it: the spectrum's arrays and its window are made on the way.
void BM_ForwardCommandFromClickToScreen(benchmark::State& state)
{
    double estimate = 0, fastest = 1e300;
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<Program>(int(state.range(0)), int(state.range(1)));
        p->form1->UpdateEstimate();
        estimate = p->form1->Edit1->text().toDouble();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        p->form1->BitBtn1Click();
        // Until the spectrum's window has been painted.
        QApplication::processEvents();
        QApplication::processEvents();
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(taken.count());
        fastest = std::min(fastest, taken.count());
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
    state.counters["estimate_s"] = estimate;
    state.counters["fastest_s"] = fastest;
    state.counters["ns_per_op"] = SecondsPerOperation() * 1e9;
}

}  // namespace

BENCHMARK(BM_ForwardCommandFromClickToScreen)
    ->Args({1920, 1080})
    ->Args({4000, 3000})
    ->Args({1021, 1021})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->Repetitions(1);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program does at start-up.
    SetSecondsPerOperation(MeasureSecondsPerOperation());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
