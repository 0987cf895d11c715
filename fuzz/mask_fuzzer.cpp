// libFuzzer target: spectrum mask files.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzMaskFile(data, size);
    return 0;
}
