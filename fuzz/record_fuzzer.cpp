// libFuzzer target: image records.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzImageRecord(data, size);
    return 0;
}
