#include "model/Array2D.h"

#include <cmath>

void SplitComplex(const Array2D<ComplexFlt>& source, Array2D<float>& re, Array2D<float>& im)
{
    re.Resize(source.width, source.height);
    im.Resize(source.width, source.height);
    for (int y = 0; y < source.height; ++y) {
        const ComplexFlt* s = source.rows[y];
        float* r = re.rows[y];
        float* i = im.rows[y];
        for (int x = 0; x < source.width; ++x) {
            r[x] = s[x].real();
            i[x] = s[x].imag();
        }
    }
}

void AbsComplex(const Array2D<ComplexFlt>& source, Array2D<float>& out)
{
    out.Resize(source.width, source.height);
    for (int y = 0; y < source.height; ++y) {
        const ComplexFlt* s = source.rows[y];
        float* o = out.rows[y];
        // hypot scales before squaring, so (1e30, 1e30) does not overflow.
        for (int x = 0; x < source.width; ++x) o[x] = std::hypot(s[x].real(), s[x].imag());
    }
}
