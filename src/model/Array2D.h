// Two-dimensional arrays: one contiguous row-major block plus a row table,
// so that rows[y][x] needs no multiplication and a row is one contiguous run.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

using ComplexFlt = std::complex<float>;

namespace array2d_detail {
// Element blocks are aligned for vector loads; large ones are asked to be
// backed by huge pages, since faulting in fresh 4 KiB pages dominates the
// cost of filling a new picture-sized array.
void* AllocateBlock(std::size_t bytes);
void FreeBlock(void* block, std::size_t bytes) noexcept;
}  // namespace array2d_detail

template <class T> class Array2D {
public:
    using value_type = T;

    T* data = nullptr;
    T** rows = nullptr;
    int width = 0;
    int height = 0;

    Array2D() = default;
    Array2D(int w, int h) { Resize(w, h); }
    Array2D(const Array2D& other) { *this = other; }
    Array2D(Array2D&& other) noexcept { Swap(other); }
    ~Array2D() { Release(); }

    Array2D& operator=(Array2D&& other) noexcept
    {
        if (this != &other) {
            Release();
            Swap(other);
        }
        return *this;
    }

    // Copy assignment copies the elements; the destination keeps its blocks
    // when the extents already match.
    Array2D& operator=(const Array2D& source)
    {
        if (this == &source) return *this;
        if (source.width != width || source.height != height) Resize(source.width, source.height);
        const std::size_t n = ElementCount();
        if (n != 0) std::memcpy(data, source.data, n * sizeof(T));
        return *this;
    }

    // Same extents: nothing happens. Otherwise new blocks are made; the
    // elements of a complex array are (0, 0), the others are undefined.
    // A negative extent or a size whose byte count overflows throws
    // std::bad_alloc; the array keeps its old blocks and extents then.
    void Resize(int newWidth, int newHeight)
    {
        if (newWidth == width && newHeight == height) return;
        Reshape(newWidth, newHeight, true);
    }

    // As Resize, but new blocks of a complex array are left unset too: for a
    // caller that writes every element next, zeroing a picture first would
    // only cost time.
    void ResizeForOverwrite(int newWidth, int newHeight)
    {
        if (newWidth == width && newHeight == height) return;
        Reshape(newWidth, newHeight, false);
    }

    std::size_t ElementCount() const { return std::size_t(width) * std::size_t(height); }
    bool Empty() const { return width == 0 || height == 0; }

    T* operator[](int y) { return rows[y]; }
    const T* operator[](int y) const { return rows[y]; }

    // Scalar operations visit the rows in order, through the row table.
    Array2D& operator=(const T& value)
    {
        ForEach([&](T& e) { e = value; });
        return *this;
    }
    Array2D& operator+=(const T& value)
    {
        ForEach([&](T& e) { e += value; });
        return *this;
    }
    Array2D& operator-=(const T& value)
    {
        ForEach([&](T& e) { e -= value; });
        return *this;
    }

    // int: product in double, truncated toward zero. float: product in
    // double, rounded to float. complex: the factor is rounded to float first,
    // then each part is multiplied by it in float.
    Array2D& operator*=(double factor)
    {
        if constexpr (std::is_same_v<T, int>) {
            ForEach([&](T& e) { e = int(double(e) * factor); });
        } else if constexpr (std::is_same_v<T, float>) {
            ForEach([&](T& e) { e = float(double(e) * factor); });
        } else {
            const float f = float(factor);
            ForEach([&](T& e) { e = T(e.real() * f, e.imag() * f); });
        }
        return *this;
    }
    Array2D& operator/=(double divisor)
    {
        if constexpr (std::is_same_v<T, int>) {
            ForEach([&](T& e) { e = int(double(e) / divisor); });
        } else if constexpr (std::is_same_v<T, float>) {
            ForEach([&](T& e) { e = float(double(e) / divisor); });
        } else {
            const float f = float(divisor);
            ForEach([&](T& e) { e = T(e.real() / f, e.imag() / f); });
        }
        return *this;
    }

    void Swap(Array2D& other) noexcept
    {
        std::swap(data, other.data);
        std::swap(rows, other.rows);
        std::swap(width, other.width);
        std::swap(height, other.height);
    }

private:
    void Reshape(int newWidth, int newHeight, bool zeroComplex)
    {
        if (newWidth < 0 || newHeight < 0) throw std::bad_alloc();
        const std::uint64_t count = std::uint64_t(newWidth) * std::uint64_t(newHeight);
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        if (std::uint64_t(newHeight) > std::numeric_limits<std::size_t>::max() / sizeof(T*))
            throw std::bad_alloc();

        T* newData = nullptr;
        T** newRows = nullptr;
        if (count != 0) newData = Allocate(std::size_t(count), zeroComplex);
        if (newHeight != 0) {
            try {
                newRows = new T*[std::size_t(newHeight)];
            } catch (...) {
                Free(newData, std::size_t(count));
                throw;
            }
            for (int y = 0; y < newHeight; ++y)
                newRows[y] = newData ? newData + std::size_t(y) * std::size_t(newWidth) : nullptr;
        }
        Release();
        data = newData;
        rows = newRows;
        width = newWidth;
        height = newHeight;
    }

    static T* Allocate(std::size_t count, bool zeroComplex)
    {
        void* p = array2d_detail::AllocateBlock(count * sizeof(T));
        if constexpr (std::is_same_v<T, ComplexFlt>)
            if (zeroComplex) std::memset(p, 0, count * sizeof(T));
        return static_cast<T*>(p);
    }
    static void Free(T* p, std::size_t count) noexcept
    {
        if (p) array2d_detail::FreeBlock(p, count * sizeof(T));
    }

    void Release() noexcept
    {
        Free(data, ElementCount());
        delete[] rows;
        data = nullptr;
        rows = nullptr;
        width = 0;
        height = 0;
    }

    template <class F> void ForEach(F f)
    {
        for (int y = 0; y < height; ++y) {
            T* row = rows[y];
            for (int x = 0; x < width; ++x) f(row[x]);
        }
    }

    static_assert(std::is_trivially_copyable_v<T>, "Array2D elements are copied as bytes");
};

// Real parts into re, imaginary parts into im; both take the source's extents.
void SplitComplex(const Array2D<ComplexFlt>& source, Array2D<float>& re, Array2D<float>& im);

// |z| of every element, computed without intermediate overflow or underflow.
void AbsComplex(const Array2D<ComplexFlt>& source, Array2D<float>& out);
// |z| of n values, as AbsComplex takes them.
void AbsComplexRow(const ComplexFlt* in, int n, float* out);
