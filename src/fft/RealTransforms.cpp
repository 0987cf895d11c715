#include "fft/RealTransforms.h"

#include "fft/transform2d.h"

Array2D<ComplexFlt> RealSpectrum(const Array2D<float>& image, int threads, double offset)
{
    Transform2DOptions options;
    options.threads = threads;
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

Array2D<float> RealInverse(const Array2D<ComplexFlt>& spectrum, int threads, double scale)
{
    Transform2DOptions options;
    options.threads = threads;
    Array2D<float> out;
    out.ResizeForOverwrite(spectrum.width, spectrum.height);
    const float factor = float(scale);
    Array2D<ComplexFlt> between;
    const RealPartColumns columns{[&](int first, int last, const float* strip) {
        const int n = last - first;
        for (int y = 0; y < out.height; ++y)
            for (int x = first; x < last; ++x) out[y][x] = strip[y * n + x - first] * factor;
    }};
    Transform2D(options, TransformDirection::Inverse, StoredRows{spectrum}, between, columns);
    return out;
}

void TransformPair(const Array2D<float>& a, double meanA, const Array2D<float>& b, double meanB,
                   int width, int height, int threads, Array2D<ComplexFlt>& pair)
{
    Transform2DOptions options;
    options.threads = threads;
    const float ma = float(meanA), mb = float(meanB);
    const MadeRows rows{width, height, [&](int y, ComplexFlt* row) {
                            const float* ra = a[y];
                            const float* rb = b[y];
                            for (int x = 0; x < width; ++x)
                                row[x] = ComplexFlt(ra[x] - ma, rb[x] - mb);
                        }};
    Transform2D(options, TransformDirection::Forward, rows, pair, StoredColumns{});
}
