// Feeds every file of the committed corpora and regression folders to the
// entry function of its fuzz target: what fuzzing once found stays fixed,
// checked by the ordinary test run in seconds.
//   fuzz_replay tiff=DIR record=DIR picture=DIR ...
#include "FuzzEntries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Entry = void (*)(const std::uint8_t*, std::size_t);

int main(int argc, char** argv)
{
    const std::map<std::string, Entry> entries = {{"tiff", FuzzTiffFile},
                                                  {"record", FuzzImageRecord},
                                                  {"picture", FuzzPictureFile},
                                                  {"mask", FuzzMaskFile}};
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        const auto entry =
            eq ? entries.find(std::string(argv[i], std::size_t(eq - argv[i]))) : entries.end();
        if (entry == entries.end() || !fs::is_directory(eq + 1)) {
            std::fprintf(stderr, "usage: %s target=folder ... (bad: %s)\n", argv[0], argv[i]);
            return 2;
        }
        std::vector<fs::path> files;
        for (const auto& file : fs::directory_iterator(eq + 1))
            if (file.is_regular_file()) files.push_back(file.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& path : files) {
            std::ifstream in(path, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
            std::fprintf(stderr, "%s %s\n", entry->first.c_str(), path.filename().c_str());
            entry->second(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    std::printf("%d files replayed\n", replayed);
    return replayed > 0 ? 0 : 1;
}
