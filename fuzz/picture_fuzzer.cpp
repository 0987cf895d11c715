// libFuzzer target: the picture loader.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzPictureFile(data, size);
    return 0;
}
