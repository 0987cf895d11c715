// The texts info and estimate print.
#pragma once

#include <string>
#include <vector>

struct ChannelStatistics;
struct ImageInfo;

// "FILE: KIND, W x H, B bits, white level L" and one line per channel with minimum, maximum and
// mean as the histogram window shows them ("%.5g").
std::string InfoText(const ImageInfo& info);

// {"file","kind","width","height","bits","whiteLevel",
//  "channels":[{"min","max","mean"}...]} with
// numbers that read back to the same doubles; a list when `asList`.
std::string InfoJson(const std::vector<ImageInfo>& infos, bool asList);

// The estimate and the better widths and heights, with the main window's
// texts, for transforming the whole of a WIDTH x HEIGHT image.
std::string EstimateReport(int width, int height);
