// A plain transcription of the documented one-dimensional transform:
// recursive, scalar, every twiddle index reduced with %, every product formed
// from exact double products and rounded to float once — except in sums of
// more than 64 products (prime factors above 64), which add every exact real
// product to a double and round each result to float once; a direct
// transform of such a prime sums outputs k and n − k together. Primes where
// that costs more than Rader's convolution are convolved instead, in double,
// with plain loops. The optimised transform must agree with it bit for bit.
#pragma once

#include "model/Array2D.h"

#include <cmath>
#include <cstdint>
#include <vector>

class ReferenceFft {
public:
    ReferenceFft(int length, bool inverse)
        : n(length), inverse(inverse), table(static_cast<std::size_t>(length))
    {
        const double s = inverse ? 1.0 : -1.0;
        for (int k = 0; k < n; ++k) {
            const double theta = k * 6.283185307179586 / n;
            table[std::size_t(k)] = ComplexFlt(float(std::cos(theta)), float(s * std::sin(theta)));
        }
    }

    // `out` must not overlap `in`: the recursion writes early blocks of `out` while later
    // subsequences of `in` are still unread.
    void Transform(const ComplexFlt* in, ComplexFlt* out) const
    {
        Recurse(n, 1, in, out);
        const float c = float(1 / std::sqrt(double(n)));
        for (int k = 0; k < n; ++k) out[k] = ComplexFlt(out[k].real() * c, out[k].imag() * c);
    }

    const std::vector<ComplexFlt>& Table() const { return table; }

private:
    static constexpr int kFloatSumsUpTo = 64;

    // a + x·w + … in double: the real part adds xr·wr then subtracts xi·wi,
    // the imaginary part adds xr·wi then xi·wr, each product exact.
    struct WideSum {
        double re, im;
        explicit WideSum(ComplexFlt a) : re(a.real()), im(a.imag()) {}
        void Add(ComplexFlt x, ComplexFlt w)
        {
            const double xr = x.real(), xi = x.imag(), wr = w.real(), wi = w.imag();
            re = re + xr * wr;
            re = re - xi * wi;
            im = im + xr * wi;
            im = im + xi * wr;
        }
        ComplexFlt Rounded() const { return ComplexFlt(float(re), float(im)); }
    };

    // Outputs k and len − k (0 < k ≤ (len − 1)/2) of a direct transform of
    // a long prime: with A = x[0].re + Σ xr·wr, B = Σ xi·wi, C = Σ xr·wi and
    // D = x[0].im + Σ xi·wr in double, j increasing, w the twiddles of k,
    // output k is (A − B, D + C) and output len − k (A + B, D − C).
    void WidePair(const ComplexFlt* in, int len, int stride, int k, ComplexFlt& low,
                  ComplexFlt& high) const
    {
        double a = in[0].real(), b = 0, c = 0, d = in[0].imag();
        for (int j = 1; j < len; ++j) {
            const ComplexFlt x = in[j * stride];
            const ComplexFlt w = table[Index(std::int64_t(k) * j * stride)];
            const double xr = x.real(), xi = x.imag(), wr = w.real(), wi = w.imag();
            a = a + xr * wr;
            b = b + xi * wi;
            c = c + xr * wi;
            d = d + xi * wr;
        }
        low = ComplexFlt(float(a - b), float(d + c));
        high = ComplexFlt(float(a + b), float(d - c));
    }

    int n;
    bool inverse;
    std::vector<ComplexFlt> table;

    // Rader's algorithm for a long prime len (see Convolves), in double.
    struct Wide {
        double re, im;
    };
    static Wide Times(Wide x, Wide w)
    {
        return {x.re * w.re - x.im * w.im, x.re * w.im + x.im * w.re};
    }

    static int BitReversed(int q, int length)
    {
        int r = 0;
        for (int bit = 1; bit < length; bit <<= 1) r = r * 2 + (q % (2 * bit) >= bit ? 1 : 0);
        return r;
    }

    static std::int64_t PowerMod(std::int64_t b, std::int64_t e, std::int64_t m)
    {
        std::int64_t r = 1;
        for (std::int64_t i = 0; i < e; ++i) r = r * b % m;
        return r;
    }

    static int PrimitiveRoot(int p)
    {
        for (int g = 2;; ++g) {
            // g generates when its powers reach every residue before 1 again.
            std::int64_t x = g;
            int order = 1;
            while (x != 1) {
                x = x * g % p;
                ++order;
            }
            if (order == p - 1) return g;
        }
    }

    // Decimation in time, bit-reversed in, natural out; t = y1 itself for w[0].
    static void Forward(std::vector<Wide>& y, const std::vector<Wide>& w)
    {
        const int m = int(y.size());
        for (int h = 1; h < m; h *= 2)
            for (int base = 0; base < m; base += 2 * h)
                for (int k = 0; k < h; ++k) {
                    Wide& y0 = y[std::size_t(base + k)];
                    Wide& y1 = y[std::size_t(base + k + h)];
                    const Wide t = k == 0 ? y1 : Times(y1, w[std::size_t(k * (m / (2 * h)))]);
                    y1 = {y0.re - t.re, y0.im - t.im};
                    y0 = {y0.re + t.re, y0.im + t.im};
                }
    }

    // Decimation in frequency with conjugate twiddles, natural in,
    // bit-reversed out.
    static void Inverse(std::vector<Wide>& y, const std::vector<Wide>& w)
    {
        const int m = int(y.size());
        for (int h = m / 2; h >= 1; h /= 2)
            for (int base = 0; base < m; base += 2 * h)
                for (int k = 0; k < h; ++k) {
                    Wide& y0 = y[std::size_t(base + k)];
                    Wide& y1 = y[std::size_t(base + k + h)];
                    const Wide d{y0.re - y1.re, y0.im - y1.im};
                    y0 = {y0.re + y1.re, y0.im + y1.im};
                    const Wide v = w[std::size_t(k * (m / (2 * h)))];
                    y1 = k == 0 ? d : Times(d, {v.re, -v.im});
                }
    }

    // X[0] = Σ x[j]; X[g^q] = x[0] + Σ_j x[g^−j]·b[(q − j) mod (p − 1)] with
    // b[m] the twiddle of g^m, the cyclic convolution done by transforms of
    // a power of two m: p − 1 itself, or at least 2(p − 1) − 1 with the
    // inputs padded by zeros and b[1 … p − 2] repeated at the end.
    void Convolved(int p, int stride, const ComplexFlt* in, ComplexFlt* out) const
    {
        const int terms = p - 1;
        const int m = ConvolutionLength(p);
        const int g = PrimitiveRoot(p);
        const int gInverse = int(PowerMod(g, p - 2, p));
        std::vector<Wide> w(static_cast<std::size_t>(m / 2));
        for (int k = 0; k < m / 2; ++k) {
            const double theta = k * 6.283185307179586 / m;
            w[std::size_t(k)] = {std::cos(theta), -std::sin(theta)};
        }
        std::vector<Wide> b(std::size_t(m), Wide{0, 0});
        std::vector<Wide> a(std::size_t(m), Wide{0, 0});
        std::int64_t power = 1, inversePower = 1;
        for (int q = 0; q < terms; ++q) {
            const double theta = double(power) * 6.283185307179586 / double(p);
            const Wide kernel{std::cos(theta), (inverse ? 1.0 : -1.0) * std::sin(theta)};
            b[std::size_t(q)] = kernel;
            if (q > 0 && m != terms) b[std::size_t(m - terms + q)] = kernel;
            const ComplexFlt x = in[inversePower * stride];
            a[std::size_t(q)] = {x.real(), x.imag()};
            power = power * g % p;
            inversePower = inversePower * gInverse % p;
        }
        std::vector<Wide> filter(static_cast<std::size_t>(m)), y(static_cast<std::size_t>(m));
        for (int i = 0; i < m; ++i) {
            filter[std::size_t(BitReversed(i, m))] = b[std::size_t(i)];
            y[std::size_t(BitReversed(i, m))] = a[std::size_t(i)];
        }
        Forward(filter, w);
        Forward(y, w);
        for (int k = 0; k < m; ++k) {
            const Wide f{filter[std::size_t(k)].re * (1.0 / m),
                         filter[std::size_t(k)].im * (1.0 / m)};
            y[std::size_t(k)] = Times(y[std::size_t(k)], f);
        }
        Inverse(y, w);
        Wide sum{in[0].real(), in[0].imag()};
        for (int j = 1; j < p; ++j)
            sum = {sum.re + in[j * stride].real(), sum.im + in[j * stride].imag()};
        out[0] = ComplexFlt(float(sum.re), float(sum.im));
        power = 1;
        for (int q = 0; q < terms; ++q) {
            const Wide c = y[std::size_t(BitReversed(q, m))];
            out[power] = ComplexFlt(float(in[0].real() + c.re), float(in[0].imag() + c.im));
            power = power * g % p;
        }
    }

    // The convolution's length m, and whether a prime is convolved: when
    // p² > 10·m·log2(m).
    static int ConvolutionLength(int p)
    {
        const int terms = p - 1;
        int m = 1;
        while (m < terms) m *= 2;
        if (m != terms)
            while (m < 2 * terms - 1) m *= 2;
        return m;
    }
    static bool Convolves(int p)
    {
        const std::int64_t m = ConvolutionLength(p);
        return p > kFloatSumsUpTo &&
               std::int64_t(p) * p > 10 * m * std::int64_t(std::lround(std::log2(double(m))));
    }

    std::size_t Index(std::int64_t i) const { return std::size_t(i % n); }

    static ComplexFlt Mul(ComplexFlt a, ComplexFlt w)
    {
        // A product of two 24-bit float significands fits in a double's 53 bits.
        const double ar = a.real(), ai = a.imag(), wr = w.real(), wi = w.imag();
        return ComplexFlt(float(ar * wr - ai * wi), float(ar * wi + ai * wr));
    }
    static ComplexFlt Add(ComplexFlt a, ComplexFlt b)
    {
        return ComplexFlt(a.real() + b.real(), a.imag() + b.imag());
    }
    static ComplexFlt Sub(ComplexFlt a, ComplexFlt b)
    {
        return ComplexFlt(a.real() - b.real(), a.imag() - b.imag());
    }

    // Returns 0 for odd primes and for 1, which sends Recurse to the direct sum.
    static int SmallestFactor(int m)
    {
        if (m % 2 == 0) return 2;
        // f is 64-bit because f * f can pass INT_MAX: for m = 2147483647 the loop ends at 46341
        // squared, 2147488281.
        for (std::int64_t f = 3; f * f <= m; f += 2)
            if (m % f == 0) return int(f);
        return 0;
    }

    void Recurse(int len, int stride, const ComplexFlt* in, ComplexFlt* out) const
    {
        if (len == 2) {
            out[0] = Add(in[0], in[stride]);
            out[1] = Sub(in[0], in[stride]);
            return;
        }
        const int f = SmallestFactor(len);
        if (f == 2) {
            const int h = len / 2;
            Recurse(h, 2 * stride, in, out);
            Recurse(h, 2 * stride, in + stride, out + h);
            for (int k = 0; k < h; ++k) {
                const ComplexFlt t = Mul(out[h + k], table[Index(std::int64_t(k) * stride)]);
                out[h + k] = Sub(out[k], t);
                out[k] = Add(out[k], t);
            }
        } else if (f >= 3) {
            const int m = len / f;
            for (int r = 0; r < f; ++r) Recurse(m, f * stride, in + r * stride, out + r * m);
            std::vector<ComplexFlt> scratch(static_cast<std::size_t>(f));
            for (int k = 0; k < m; ++k) {
                for (int q = 0; q < f; ++q) {
                    const std::int64_t e = std::int64_t(q * m + k) * stride;
                    ComplexFlt acc = out[k];
                    WideSum sum(out[k]);
                    for (int r = 1; r < f; ++r) {
                        if (f > kFloatSumsUpTo)
                            sum.Add(out[r * m + k], table[Index(r * e)]);
                        else
                            acc = Add(acc, Mul(out[r * m + k], table[Index(r * e)]));
                    }
                    scratch[std::size_t(q)] = f > kFloatSumsUpTo ? sum.Rounded() : acc;
                }
                for (int q = 0; q < f; ++q) out[q * m + k] = scratch[std::size_t(q)];
            }
        } else if (Convolves(len)) {
            Convolved(len, stride, in, out);
        } else {
            const bool wide = len > kFloatSumsUpTo;
            for (int k = 1; wide && k <= len / 2; ++k)
                WidePair(in, len, stride, k, out[k], out[len - k]);
            for (int k = 0; k < (wide ? 1 : len); ++k) {
                ComplexFlt acc = in[0];
                WideSum sum(in[0]);
                for (int j = 1; j < len; ++j) {
                    const ComplexFlt w = table[Index(std::int64_t(k) * j * stride)];
                    if (len > kFloatSumsUpTo)
                        sum.Add(in[j * stride], w);
                    else
                        acc = Add(acc, Mul(in[j * stride], w));
                }
                out[k] = len > kFloatSumsUpTo ? sum.Rounded() : acc;
            }
        }
    }
};
