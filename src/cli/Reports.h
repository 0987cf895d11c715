// The texts info and estimate print.
#pragma once

#include <string>
#include <vector>

struct ChannelStatistics;
struct ImageInfo;
struct Readout;

// "FILE: KIND, W x H, B bits, white level L" and one line per channel with minimum, maximum and
// mean as the histogram window shows them ("%.5g"); a spectrum of a picture of another white
// level than 255 adds ", of a picture of white level L"; a spectrum's channel has three, of its
// magnitudes, its real part and its imaginary part, each so labelled. A note on the data, if
// any, comes last.
std::string InfoText(const ImageInfo& info);

// {"file","kind","width","height","bits","whiteLevel",
//  "channels":[{"min","max","mean"}...]} (a spectrum's channel: of its magnitudes, adding
//  "of":"magnitude","real":{"min","max","mean"},"imaginary":{...}, and the spectrum
//  "pictureWhiteLevel"; a note as "note") with
// numbers that read back to the same doubles; a list when `asList`.
std::string InfoJson(const std::vector<ImageInfo>& infos, bool asList);

// "file":NAME for a JSON object, as UTF-8 (a stray byte becomes U+FFFD);
// a name that is not UTF-8 adds "fileBytes", the name byte for byte in
// hexadecimal, so that a script can still find the file.
std::string JsonFileNameField(const std::string& name);

// One line per readout, as the image window's status bar shows it.
std::string ReadoutReport(const std::vector<Readout>& readouts);
// A list of {"x","y","channels":[{"label","value"}]} for pictures; spectra
// add "fx","fy","radial","period","direction" (period and direction null at
// zero frequency) and their channels "magnitude" and "phase" (radians)
// instead of "value".
std::string ReadoutJson(const std::vector<Readout>& readouts);

// The estimate and the better widths and heights, with the main window's
// texts, for transforming the whole of a WIDTH x HEIGHT image.
std::string EstimateReport(int width, int height);

// The numbers and strings of every JSON report: the shortest text that reads
// back as the same double (null for NaN and infinities), and a quoted string.
std::string JsonNumberText(double value);
std::string JsonStringText(const std::string& text);
