// What each fuzz target does with one input. The libFuzzer programs and the
// corpus replay test call the same functions, so every file a fuzzer kept is
// also checked by the ordinary test run.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes as a file given to the TIFF probe and every TIFF reader. A
// reader that fails must leave its image as it was.
void FuzzTiffFile(const std::uint8_t* data, std::size_t size);

// The bytes as an image record, from memory and from a file, into every
// image kind. A refused record must leave the image as it was.
void FuzzImageRecord(const std::uint8_t* data, std::size_t size);

// The bytes as a picture file opened the way the program opens one: the
// first byte picks the extension the file gets, the rest is its content.
void FuzzPictureFile(const std::uint8_t* data, std::size_t size);

// The bytes as a spectrum mask file. A refused file must leave the mask as it
// was; an accepted one must write back to the same shapes and give every
// sample of a spectrum a gain from 0 to 1.
void FuzzMaskFile(const std::uint8_t* data, std::size_t size);
