// Numbers and file names as text: what the boxes show and read, and the
// extension handling of the open and save commands.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

// Writes a number as a user reads it: the shortest text (up to 15
// significant digits) that reads back as the same value, e.g. "255", "2.2",
// "0.03125".
std::string GeneralFloatText(double value);

// Reads a number typed into a box: after surrounding white space, the whole
// text must be a finite decimal number ("2.2", "-1e3", "+.5"), otherwise
// false and `value` is untouched.
bool ParseFloatText(const std::string& text, double& value);

// Replaces the extension of a file name (the part from the last dot of its
// last path element), or appends one when there is none.
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);

// The extension of a file name from its last point, in lower case ("" when
// there is no point).
std::string LowerCaseExtension(const std::string& fileName);

// Two sizes in bytes as a user reads them ("2.5 GB", "740 MB"), with as
// many more decimals as it takes for sizes that differ to read differently
// ("4.29 GB" against "4.30 GB", not "4.3 GB" twice).
std::pair<std::string, std::string> SizesInWords(std::uint64_t first, std::uint64_t second);

// The shortest text that reads back as the same double, in no locale's own
// notation, since files and scripts keep it; empty for NaN and infinities.
std::string ExactNumberText(double value);
