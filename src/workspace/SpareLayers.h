// The arrays a command's result pushed out of a slot, kept for the next
// result of the same size. Forward and Inverse build their result apart from
// the slot (so that a cancelled or failed command changes nothing) and would
// otherwise fault in fresh picture-sized blocks every time, which costs a
// repeated command a good part of its transforms.
#pragma once

#include "base/FreshPages.h"
#include "base/SystemMemory.h"
#include "model/Array2D.h"

#include <cstdint>
#include <vector>

template <class T> class SpareLayers {
public:
    // Gives `layer` a kept array of width × height, if there is one; the
    // others go, as the next result will be of this size too. Without one,
    // `layer` gets a fresh array, its pages faulted in on every core (its
    // contents undefined, for the result to overwrite).
    void Lend(Array2D<T>& layer, int width, int height)
    {
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            if (kept_[i].width != width || kept_[i].height != height) continue;
            layer.Swap(kept_[i]);
            kept_.erase(kept_.begin() + std::ptrdiff_t(i));
            return;
        }
        kept_.clear();
        layer.ResizeForOverwrite(width, height);
        FaultInForWriting(layer.data, layer.ElementCount() * sizeof(T));
    }

    // Keeps the blocks of `layer`, which a result has just replaced, while
    // what is kept stays a small part of the machine's memory. (The free
    // memory is not asked for: reading it costs a few milliseconds a time,
    // a good part of what keeping the blocks saves.)
    void Keep(Array2D<T>& layer)
    {
        if (layer.Empty() || kept_.size() >= kMostKept) return;
        const std::uint64_t bytes = std::uint64_t(layer.ElementCount()) * sizeof(T);
        if ((KeptBytes() + bytes) > PhysicalMemoryBytes() / kShareOfMemory) return;
        kept_.emplace_back();
        kept_.back().Swap(layer);
    }

    void Clear() { kept_.clear(); }

private:
    static constexpr std::size_t kMostKept = 3;  // one picture's channels
    static constexpr std::uint64_t kShareOfMemory = 8;

    std::uint64_t KeptBytes() const
    {
        std::uint64_t bytes = 0;
        for (const Array2D<T>& a : kept_) bytes += std::uint64_t(a.ElementCount()) * sizeof(T);
        return bytes;
    }

    std::vector<Array2D<T>> kept_;
};
