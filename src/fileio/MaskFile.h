// Spectrum masks saved as small JSON files (".mask.json"), so that a mask
// drawn or found on one spectrum can be applied again to the next:
//
//   {"ondelle-mask": 1,
//    "shapes": [
//      {"kind": "spot", "fx": 0.125, "fy": -0.0625, "radius": 0.01, "mode": "stop", "softness":
//      0.0},
//      {"kind": "ring", "r0": 0.2, "r1": 0.5, "mode": "stop", "softness": 0.01},
//      ...
//    ]}
//
// Each kind has exactly its own fields (see fft/SpectrumMask.h); every one
// must be there, and no other.
#pragma once

#include "fft/SpectrumMask.h"

#include <cstdint>
#include <string>

constexpr const char* kMaskFileExtension = ".mask.json";
// A mask of many thousands of shapes stays far below this; a larger file is
// not a mask and is not read into memory.
constexpr std::int64_t kMaxMaskFileBytes = std::int64_t(1) << 20;

// The file's text for a mask: one shape a line, numbers that read back to
// the same doubles.
std::string MaskFileText(const SpectrumMask& mask);
// The mask a file's text describes. False, with the reason naming the shape
// and the field in *error, when the text is not such a file; `mask` is then
// left as it was.
bool ParseMaskText(const std::string& text, SpectrumMask& mask, std::string* error);

// 0, or -1 with the reason in LastFileError(). The file is replaced
// atomically: a failed save leaves an existing file as it was.
int SaveMaskFile(const std::string& path, const SpectrumMask& mask);
// 0, or -1 with the reason in LastFileError(), beginning with the file's
// name; `mask` is changed only on success.
int LoadMaskFile(const std::string& path, SpectrumMask& mask);
