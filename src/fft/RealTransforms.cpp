/*
 * Feeds real pictures through the complex Transform2D without building a full complex copy first:
 * callbacks fill each input row on demand and, for the inverse, take finished columns away strip
 * by strip. RealSpectrum and RealInverse handle one picture each way. TransformPair packs two
 * pictures into the real and imaginary parts of one transform and sums each row as it is loaded,
 * so its moments exist only once the transform has returned.
 */
#include "fft/RealTransforms.h"

#include "fft/transform2d.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The returned function holds its own copy of `whole`. Integer division truncates: for the part 50
// .. 100, 33 percent gives 50 + 1650 / 100 = 66.
ProgressFunc ProgressPart(const ProgressFunc& whole, int first, int last)
{
    if (!whole) return {};
    return [whole, first, last](int percent) { whole(first + (last - first) * percent / 100); };
}

Array2D<ComplexFlt> RealSpectrum(const Array2D<float>& image, int threads, double offset,
                                 const ProgressFunc& progress)
{
    Transform2DOptions options;
    options.threads = threads;
    options.progress = progress;
    const float shift = float(offset);
    Array2D<ComplexFlt> spectrum;
    const MadeRows rows{image.width, image.height, [&](int y, ComplexFlt* row) {
                            const float* in = image[y];
                            for (int x = 0; x < image.width; ++x)
                                row[x] = ComplexFlt(in[x] - shift, 0.0f);
                        }};
    Transform2D(options, TransformDirection::Forward, rows, spectrum, StoredColumns{});
    return spectrum;
}

Array2D<float> RealInverse(const Array2D<ComplexFlt>& spectrum, int threads, double scale,
                           const ProgressFunc& progress)
{
    Transform2DOptions options;
    options.threads = threads;
    options.progress = progress;
    Array2D<float> out;
    out.ResizeForOverwrite(spectrum.width, spectrum.height);
    const float factor = float(scale);
    Array2D<ComplexFlt> between;
    const RealPartColumns columns{[&](int first, int last, const float* strip) {
        // A strip is packed n values wide, not the picture's width: with columns 8 .. 16, the
        // sample at x = 10, y = 2 is strip[2 * 8 + 2].
        const int n = last - first;
        for (int y = 0; y < out.height; ++y)
            for (int x = first; x < last; ++x) out[y][x] = strip[y * n + x - first] * factor;
    }};
    Transform2D(options, TransformDirection::Inverse, StoredRows{spectrum}, between, columns);
    return out;
}

namespace {
// Eight double lanes side by side, whatever vector registers the build has.
typedef double Doubles __attribute__((vector_size(8 * sizeof(double))));
typedef float Floats __attribute__((vector_size(8 * sizeof(float))));

// The sum and the sum of squares of a row, in double: eight partial sums,
// added in order at the end.
void RowSums(const float* row, int width, double& sum, double& square)
{
    Doubles s = {}, q = {};
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        Floats f;
        // Copying through memcpy lets a row start at any float address, without vector alignment.
        std::memcpy(&f, row + x, sizeof f);
        const Doubles d = __builtin_convertvector(f, Doubles);
        s += d;
        q += d * d;
    }
    // Leftover samples go into lane 0: a width of 19 takes two blocks of eight, then three here.
    // Widening before the product keeps the square from being rounded to float.
    for (; x < width; ++x) s[0] += row[x], q[0] += double(row[x]) * row[x];
    sum = square = 0.0;
    for (int l = 0; l < 8; ++l) sum += s[l], square += q[l];
}

// Uses Σv² − (Σv)² / count, so one pass is enough: values 1 and 3 give 10 − 4 * 2 = 2. `count`
// must not be zero.
RegionMoments MomentsOf(const std::vector<double>& sums, const std::vector<double>& squares,
                        double count)
{
    double sum = 0.0, square = 0.0;
    for (std::size_t y = 0; y < sums.size(); ++y) sum += sums[y], square += squares[y];
    RegionMoments moments;
    moments.mean = sum / count;
    // What is left after the cancellation of a flat picture's sums is
    // rounding, not contrast.
    const double energy = square - sum * moments.mean;
    moments.energy = energy > 1e-10 * square ? energy : 0.0;
    return moments;
}
}  // namespace

PairMoments TransformPair(const Array2D<float>& a, const Array2D<float>& b, int width, int height,
                          int threads, Array2D<ComplexFlt>& pair, const ProgressFunc& progress)
{
    Transform2DOptions options;
    options.threads = threads;
    options.progress = progress;
    const std::size_t h = std::size_t(height);
    std::vector<double> sumA(h), squareA(h), sumB(h), squareB(h);
    // Each row writes only its own slots in the sums, so the order in which rows are made cannot
    // change the totals. The means are not subtracted, so they remain in `pair` at zero frequency.
    const MadeRows rows{width, height, [&](int y, ComplexFlt* row) {
                            const float* ra = a[y];
                            const float* rb = b[y];
                            for (int x = 0; x < width; ++x) row[x] = ComplexFlt(ra[x], rb[x]);
                            const std::size_t r = std::size_t(y);
                            RowSums(ra, width, sumA[r], squareA[r]);
                            RowSums(rb, width, sumB[r], squareB[r]);
                        }};
    Transform2D(options, TransformDirection::Forward, rows, pair, StoredColumns{});
    const double count = double(width) * double(height);
    return {MomentsOf(sumA, squareA, count), MomentsOf(sumB, squareB, count)};
}
