// Runs one piece of work per input on several threads, shows progress on a
// terminal and reports each failed input as "ondelle-cli: FILE: reason".
#pragma once

#include "fft/transform2d.h"

#include <functional>
#include <string>
#include <vector>

struct BatchOptions {
    int jobs = 1;               // threads; never more than there are inputs
    bool showProgress = false;  // per file and overall, on stderr
};

// Calls work(i, progress) for every input i, each on one thread; an
// exception thrown by the work fails that input only. Returns the number of
// failed inputs.
int RunBatch(const std::vector<std::string>& inputs, const BatchOptions& options,
             const std::function<void(std::size_t index, ProgressFunc progress)>& work);

// Writes "ondelle-cli: SUBJECT: reason" to stderr as one line.
void ReportError(const std::string& subject, const std::string& reason);
