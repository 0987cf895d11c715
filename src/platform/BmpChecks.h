// What a BMP file's header promises, checked against the file before the
// picture is decoded: a decoder given too few bytes pads the picture with
// made-up rows, and a small file claiming millions of rows costs gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// For a BMP that ends inside its header or gives an impossible header size,
// or an uncompressed one (plain or with bit fields) whose pixel rows,
// top-down or bottom-up, need more bytes than the file has, what is wrong in
// words; "" otherwise, and for the rows of run-length-coded files, whose
// size the header does not tell.
// `header` holds the file's first bytes (54 are enough).
std::string MissingBmpData(const unsigned char* header, std::size_t headerBytes,
                           std::uint64_t fileBytes);
