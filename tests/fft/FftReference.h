// A plain transcription of the documented one-dimensional transform:
// recursive, scalar, every twiddle index reduced with %, every product formed
// from exact double products and rounded to float once — except in sums of
// more than 64 products (prime factors above 64), which add every exact real
// product to a double and round each result to float once; a direct
// transform of such a prime sums outputs k and n − k together. The optimised
// transform must agree with it bit for bit.
#pragma once

#include "model/Array2D.h"

#include <cmath>
#include <cstdint>
#include <vector>

class ReferenceFft {
public:
    ReferenceFft(int length, bool inverse) : n(length), table(static_cast<std::size_t>(length))
    {
        const double s = inverse ? 1.0 : -1.0;
        for (int k = 0; k < n; ++k) {
            const double theta = k * 6.283185307179586 / n;
            table[std::size_t(k)] = ComplexFlt(float(std::cos(theta)), float(s * std::sin(theta)));
        }
    }

    void Transform(const ComplexFlt* in, ComplexFlt* out) const
    {
        Recurse(n, 1, in, out);
        const float c = float(1 / std::sqrt(double(n)));
        for (int k = 0; k < n; ++k) out[k] = ComplexFlt(out[k].real() * c, out[k].imag() * c);
    }

    // Output k alone of a prime length, which the whole transform computes
    // directly: cheap enough to check single outputs of very long primes.
    ComplexFlt PrimeOutput(const ComplexFlt* in, int k) const
    {
        ComplexFlt acc = in[0];
        if (n > kFloatSumsUpTo && k != 0) {
            ComplexFlt low, high;
            WidePair(in, n, 1, k <= n / 2 ? k : n - k, low, high);
            acc = k <= n / 2 ? low : high;
        } else if (n > kFloatSumsUpTo) {
            WideSum sum(in[0]);
            for (int j = 1; j < n; ++j) sum.Add(in[j], table[Index(std::int64_t(k) * j)]);
            acc = sum.Rounded();
        } else {
            for (int j = 1; j < n; ++j)
                acc = Add(acc, Mul(in[j], table[Index(std::int64_t(k) * j)]));
        }
        const float c = float(1 / std::sqrt(double(n)));
        return ComplexFlt(acc.real() * c, acc.imag() * c);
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
    std::vector<ComplexFlt> table;

    std::size_t Index(std::int64_t i) const { return std::size_t(i % n); }

    static ComplexFlt Mul(ComplexFlt a, ComplexFlt w)
    {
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

    static int SmallestFactor(int m)
    {
        if (m % 2 == 0) return 2;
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
