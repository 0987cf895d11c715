#include "workspace/RoundTrip.h"

#include "model/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace {
// Totals of row sums: the rows in order, so the total does not depend on how
// the rows were shared out or on the order they were written in.
double InRowOrder(const std::vector<double>& rowSums)
{
    return std::accumulate(rowSums.begin(), rowSums.end(), 0.0);
}

std::vector<double> PerRow(int height)
{
    return std::vector<double>(std::size_t(std::max(height, 0)));
}

// Sums `rowSum(y)` over the rows: each row on its own, then the rows in
// order.
template <class RowSum> double SumOverRows(int height, int width, RowSum rowSum)
{
    std::vector<double> sums = PerRow(height);
    ParallelRows(height, width, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) sums[std::size_t(y)] = rowSum(y);
    });
    return InRowOrder(sums);
}

// Sums of a row's terms are kept in eight partial sums, term x going to sum
// x mod 8 (the last few terms to the first), added up in a fixed order: eight
// running sums keep the processor busy where one would wait for each addition
// in turn, and the total is still the same on every run and thread count.
constexpr int kParts = 8;

double TotalOfParts(const double (&part)[kParts])
{
    double sum = 0.0;
    for (double p : part) sum += p;
    return sum;
}

template <class Term> double RowSum(int width, Term term)
{
    double part[kParts] = {};
    int x = 0;
    for (; x + kParts <= width; x += kParts)
        for (int k = 0; k < kParts; ++k) part[k] += term(x + k);
    for (; x < width; ++x) part[0] += term(x);
    return TotalOfParts(part);
}

inline double ComplexRowEnergy(const ComplexFlt* row, int width)
{
    const float* parts = reinterpret_cast<const float*>(row);
    return RowSum(width, [parts](int x) {
        const double re = parts[2 * x], im = parts[2 * x + 1];
        return re * re + im * im;
    });
}

inline double IntRowEnergy(const int* v, int width)
{
    return RowSum(width, [v](int x) { return double(v[x]) * v[x]; });
}

// The row sums run over every element of a spectrum and a result, so they
// are built once for any processor and once with AVX2, picked at run time.
// Both perform the same IEEE operations term by term in the same order (the
// build flags forbid fusing a multiply with an add), so the sums are the
// same on every processor.
struct EnergyLoops {
    double (*complexRow)(const ComplexFlt*, int);
    double (*intRow)(const int*, int);
};

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"), flatten)) double ComplexRowEnergyAvx2(const ComplexFlt* row,
                                                                     int width)
{
    return ComplexRowEnergy(row, width);
}

__attribute__((target("avx2"), flatten)) double IntRowEnergyAvx2(const int* v, int width)
{
    return IntRowEnergy(v, width);
}

const EnergyLoops& Loops()
{
    static const EnergyLoops loops = [] {
        __builtin_cpu_init();
        if (!__builtin_cpu_supports("avx2")) return EnergyLoops{ComplexRowEnergy, IntRowEnergy};
        return EnergyLoops{ComplexRowEnergyAvx2, IntRowEnergyAvx2};
    }();
    return loops;
}
#else
const EnergyLoops& Loops()
{
    static const EnergyLoops loops{ComplexRowEnergy, IntRowEnergy};
    return loops;
}
#endif

double RowEnergy(const ComplexFlt* row, int width) { return Loops().complexRow(row, width); }

double SampleRowEnergy(const Array2D<int>& samples, int y)
{
    return Loops().intRow(samples.rows[y], samples.width);
}
}  // namespace

std::string RoundTripText(const RoundTripReport& report)
{
    char text[200];
    int n = std::snprintf(text, sizeof text, "Energy: spectrum %.7g, result %.7g",
                          report.spectrumEnergy, report.resultEnergy);
    if (report.hasDifference && n > 0 && std::size_t(n) < sizeof text)
        std::snprintf(text + n, sizeof text - std::size_t(n),
                      "; from the original: max %.7g, RMS %.4g", report.maxDifference,
                      report.rmsDifference);
    return text;
}

double SpectrumEnergy(const Array2D<ComplexFlt>& spectrum)
{
    return SumOverRows(spectrum.height, spectrum.width,
                       [&](int y) { return RowEnergy(spectrum.rows[y], spectrum.width); });
}

double SampleEnergy(const Array2D<int>& samples)
{
    return SumOverRows(samples.height, samples.width,
                       [&](int y) { return SampleRowEnergy(samples, y); });
}

void RoundTripMeter::CompareWith(const Rect& region, const EqualizerSettings& equalizer,
                                 const bool channelOn[3])
{
    compare_ = true;
    region_ = region;
    identity_ = GainRule(equalizer, 0, 0).IsIdentity();
    std::copy(channelOn, channelOn + 3, channelOn_);
}

void RoundTripMeter::KeepOriginals(Array2D<int>* layers, int count, int width, int height)
{
    if (!compare_) return;
    for (int c = 0; c < count; ++c)
        if (channelOn_[c] && !identity_) compare_ = false;
    // The region must be the spectrum's and lie in every original channel.
    const Rect result{region_.left, region_.top, region_.left + width, region_.top + height};
    if (region_.right != result.right || region_.bottom != result.bottom) compare_ = false;
    for (int c = 0; c < count && compare_; ++c)
        if (!RectWithin(region_, Rect{0, 0, layers[c].width, layers[c].height})) compare_ = false;
    if (!compare_ || (layers[0].width == width && layers[0].height == height)) return;
    for (int c = 0; c < count; ++c) originals_[c].Swap(layers[c]);
    originalsKept_ = true;
}

void RoundTripMeter::InverseChannel(const Transform2DOptions& options,
                                    const Array2D<ComplexFlt>& spectrum,
                                    const SpectrumRowFilter* filter, int window,
                                    Array2D<ComplexFlt>& work, Array2D<int>& layer, int c)
{
    const int w = spectrum.width, h = spectrum.height;
    std::vector<double> energy = PerRow(h);
    const RowSource source = [&](int y, ComplexFlt* row) {
        if (filter)
            filter->FilterRow(y, spectrum.rows[y], row);
        else
            std::copy(spectrum.rows[y], spectrum.rows[y] + w, row);
        energy[std::size_t(y)] = RowEnergy(row, w);
    };

    // Without kept originals the result goes aside, since the layer is
    // still the original it is compared with.
    const bool aside = compare_ && !originalsKept_;
    Array2D<int>& result = aside ? converted_ : layer;
    result.ResizeForOverwrite(w, h);
    const IntegerConversion conversion(window, w, h);
    const ColumnSink sink = [&](int first, int last, const ComplexFlt* strip) {
        conversion.ConvertColumns(strip, first, last, result);
    };
    InverseTransform2DToColumns(options, w, h, source, work, sink);
    spectrumEnergy_ += InRowOrder(energy);

    MeasureResult(result, !compare_ ? nullptr : aside ? &layer : &originals_[c]);
    if (aside)
        layer.Swap(converted_);
    else if (compare_)
        originals_[c] = Array2D<int>();
}

void RoundTripMeter::MeasureResult(const Array2D<int>& result, const Array2D<int>* original)
{
    std::vector<double> energy = PerRow(result.height), squared = PerRow(result.height),
                        largest = PerRow(result.height);
    ParallelRows(result.height, result.width, [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const std::size_t row = std::size_t(y);
            energy[row] = SampleRowEnergy(result, y);
            if (original) squared[row] = RowDifference(result, *original, y, largest[row]);
        }
    });
    if (original) {
        squaredDifference_ += InRowOrder(squared);
        for (double m : largest) maxDifference_ = std::max(maxDifference_, m);
        comparedSamples_ += double(result.ElementCount());
    }
    resultEnergy_ += InRowOrder(energy);
}

double RoundTripMeter::RowDifference(const Array2D<int>& result, const Array2D<int>& original,
                                     int y, double& largest) const
{
    const int* r = result.rows[y];
    const int* o = original.rows[region_.top + y] + region_.left;
    double sum[kParts] = {}, most[kParts] = {};
    auto add = [&](int part, int x) {
        const double d = double(r[x]) - double(o[x]);
        sum[part] += d * d;
        most[part] = std::max(most[part], std::fabs(d));
    };
    int x = 0;
    for (; x + kParts <= result.width; x += kParts)
        for (int k = 0; k < kParts; ++k) add(k, x + k);
    for (; x < result.width; ++x) add(0, x);
    largest = *std::max_element(most, most + kParts);
    return TotalOfParts(sum);
}

RoundTripReport RoundTripMeter::Report() const
{
    RoundTripReport report;
    report.spectrumEnergy = spectrumEnergy_;
    report.resultEnergy = resultEnergy_;
    report.hasDifference = compare_ && comparedSamples_ > 0;
    if (report.hasDifference) {
        report.maxDifference = maxDifference_;
        report.rmsDifference = std::sqrt(squaredDifference_ / comparedSamples_);
    }
    return report;
}
