// libFuzzer target: the TIFF probe and readers.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzTiffFile(data, size);
    return 0;
}
