// Undo and redo of an Inverse on a 12-megapixel three-channel picture as the
// windows run them (the images traded with the history, the image window
// redrawn, the tool windows told), against the Inverse command itself in the
// same run: an undo should cost a small part of the command it takes back.
#include "model/Image.h"
#include "ui/ImageWin.h"
#include "ui/MainWindows.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QSlider>
#include <benchmark/benchmark.h>

#include "BenchPictures.h"
#include <chrono>
#include <cstdio>
#include <memory>

namespace {
// Times Inverse, undo and redo on a single pair of main forms, built by the first benchmark that
// asks for them and kept for the next. The benchmarks call the forms' click handlers, clock them
// by hand, and add the seconds to three shared totals besides reporting them to the library. After
// the runs main turns the totals into means, prints undo and redo as percentages of Inverse, and
// destroys the forms while the QApplication still exists.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

struct Timing {
    double seconds = 0;
    long iterations = 0;
    // Zero when nothing ran, which main takes as the sign that a benchmark was filtered out.
    double Mean() const { return iterations ? seconds / double(iterations) : 0; }
};
Timing inverseCommand, undoStep, redoStep;

struct Program {
    Program()
    {
        InstallImageWindowFactory();
        form1 = std::make_unique<TForm1>();
        form2 = std::make_unique<TForm2>();
        ConnectMainWindows(*form1, *form2);
        FillWithNoise(*form1->UseInt3chImage(), kWidth, kHeight);
        form1->FinishImage("bench");
        form1->BitBtn1Click();
        // Set once, before any Inverse, so every run works with the same two slider positions.
        form2->TrackBar3->setValue(-6);
        form2->TrackBar5->setValue(8);
    }
    ~Program()
    {
        // The members would otherwise be destroyed only after this body, when the factory is
        // already cleared; the explicit resets keep it installed until both forms are gone.
        form2.reset();
        form1.reset();
        SetImageWindowFactory(nullptr);
    }
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};

std::unique_ptr<Program> program;

Program& TheProgram()
{
    // Built on demand, since the forms need the QApplication that main creates; the cost falls
    // outside the timed loops.
    if (!program) program = std::make_unique<Program>();
    return *program;
}

template <class F> double Seconds(F run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_InverseCommand(benchmark::State& state)
{
    Program& p = TheProgram();
    for (auto _ : state) {
        const double seconds = Seconds([&] { p.form1->MenuInversetransformClick(); });
        // The registration asks for manual time, so each iteration has to report its own seconds.
        state.SetIterationTime(seconds);
        inverseCommand.seconds += seconds;
        ++inverseCommand.iterations;
    }
}

// Each iteration undoes the last Inverse and redoes it; the two are timed
// apart.
void BM_UndoThenRedoOfInverse(benchmark::State& state)
{
    Program& p = TheProgram();
    // Gives the loop an Inverse to take back even when the other benchmark was filtered out. Each
    // redo restores what the undo removed, so all iterations step over this same Inverse.
    p.form1->MenuInversetransformClick();
    for (auto _ : state) {
        const double undo = Seconds([&] { p.form1->MenuUndoClick(); });
        const double redo = Seconds([&] { p.form1->MenuRedoClick(); });
        // The library sees only the sum; the separate figures reach the output through the totals.
        state.SetIterationTime(undo + redo);
        undoStep.seconds += undo;
        redoStep.seconds += redo;
        ++undoStep.iterations;
        ++redoStep.iterations;
    }
}
}  // namespace

BENCHMARK(BM_InverseCommand)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_UndoThenRedoOfInverse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Redo needs no check of its own because it is counted together with undo. With means of 300
    // ms for Inverse and 15 ms for undo, the line shows 5.0 %.
    if (inverseCommand.Mean() > 0 && undoStep.Mean() > 0)
        std::printf(
            "12 MP: inverse %.1f ms, undo %.1f ms (%.1f %% of it), redo %.1f ms (%.1f %%)\n",
            inverseCommand.Mean() * 1e3, undoStep.Mean() * 1e3,
            100.0 * undoStep.Mean() / inverseCommand.Mean(), redoStep.Mean() * 1e3,
            100.0 * redoStep.Mean() / inverseCommand.Mean());
    if (program)
        std::printf("working image: %s, %d x %d; spectrum %d x %d; %zu steps kept\n",
                    program->form1->workImage->description.c_str(),
                    program->form1->workImage->Width(), program->form1->workImage->Height(),
                    program->form1->freqImage->Width(), program->form1->freqImage->Height(),
                    program->form1->workspace().HistorySteps());
    // A global would outlive main's QApplication, and widgets must be destroyed before it.
    program.reset();
    benchmark::Shutdown();
    return 0;
}
