// Transform-time model: the forward transform's cost grows with the prime
// factors of the width and height, so the main window shows an estimate for the
// selected size and offers nearby sizes that are at least as fast.
#pragma once

#include <string>
#include <vector>

// Sum of the prime factors of n, counted with multiplicity (1920 gives 22, a
// prime gives itself, 1 gives 1). Throws std::invalid_argument for n < 1.
int SumOfPrimeFactors(int n);

// The model charges a · b · (SumOfPrimeFactors(a) + SumOfPrimeFactors(b))
// operations for a forward transform of a × b samples, at this many seconds
// each unless this machine has been measured.
constexpr double kModelSecondsPerOperation = 1e-7;

// The seconds per operation the estimates use. A machine measured with
// MeasureSecondsPerOperation is set with SetSecondsPerOperation; a value that
// is not a positive finite number restores kModelSecondsPerOperation.
double SecondsPerOperation();
void SetSecondsPerOperation(double seconds);

// Times a forward transform on this machine (the best of a few runs), of a
// size that keeps every core as busy as a picture does, and returns its
// seconds per operation of the model, or
// kModelSecondsPerOperation when the measurement cannot be made.
double MeasureSecondsPerOperation();

// Estimated seconds of a forward transform of a × b samples:
// a · c · b · (SumOfPrimeFactors(a) + SumOfPrimeFactors(b)), c being
// SecondsPerOperation() (1e-7 unless measured). An empty extent (a or b
// below 1) costs nothing and gives 0.
double EstimateSeconds(int a, int b);

// The Forward command as the user waits for it, from the click to the
// spectrum on screen: the transform of every channel; what the command does
// beyond it for every sample of a channel (weighting, the spectrum's fresh
// arrays, its display, the equalizer's magnitudes), counted in operations of
// the model so that it follows the machine's measured speed as the transform
// does; and what it does once whatever the size (the spectrum's window laid
// out and painted, at most a screenful), in seconds. Both are fitted to the
// command's time on pictures from 640 x 480 to 4000 x 3000 (see
// bench/forward_estimate_bench.cpp).
constexpr double kCommandOperationsPerSample = 30.0;
constexpr double kCommandFixedSeconds = 0.03;

// Estimated seconds of a Forward command over a × b samples of `channels`
// channels (1 or 3); 0 for an empty extent or no channels.
double ForwardCommandSeconds(int a, int b, int channels);

// One entry of a size list. The entry of the current size carries no
// estimate and is shown as the bare number.
struct SizeChoice {
    int size = 0;
    double seconds = 0.0;
    bool hasEstimate = false;
};

// A size list in increasing order of size; `selected` is the index of the
// current size's entry.
struct SizeChoiceList {
    std::vector<SizeChoice> entries;
    int selected = 0;
};

// The sizes within 64 of `current` (never below 64, never above `limit`)
// whose estimate with `other` is at least as fast as the current size and as
// every size between them and the current one. The current size is always
// listed. With an empty extent (current or other below 1) only the current
// size is listed. Sizes are chosen by the model's own constant, so a
// measured machine gets the same sizes; their seconds are this machine's:
// of the bare transform, or with `commandChannels` above 0 of the Forward
// command on that many channels.
SizeChoiceList ComputeSizeChoices(int current, int limit, int other, int commandChannels = 0);

// The text of an entry: "%d" for the current size, "%d (%4.2lf sec)" otherwise.
std::string SizeChoiceText(const SizeChoice& choice);

// The estimate as the main window shows it: "%4.2lf".
std::string EstimateText(double seconds);
