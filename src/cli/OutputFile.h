// Every output of ondelle-cli is written here: into a temporary file in the
// output's folder, flushed to disk and then renamed over the output. A write
// that fails part way leaves no output and never damages a file of that name
// which was there before.
#pragma once

#include <functional>
#include <string>

// Calls write(temporaryName) and then puts the temporary file in place of
// `fileName`. Throws std::runtime_error naming the reason when the folder
// cannot take the file or the write fails; the temporary file is removed.
void WriteOutputFile(const std::string& fileName,
                     const std::function<void(const std::string& temporaryName)>& write);
