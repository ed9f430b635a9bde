// Timing helpers shared by the benchmark sections.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct Candidate {
  std::string label;
  std::function<void()> work;
};

// Seconds per call of each candidate: the median of `rounds` timed batches. Every round times
// one batch of each candidate in turn, so a slow spell of a noisy machine hits them all alike;
// a batch repeats the call for at least `minBatchSeconds`.
std::vector<double> MedianSecondsPerCall(const std::vector<Candidate>& candidates, int rounds = 9,
                                         double minBatchSeconds = 0.03);

double GigabytesPerSecond(size_t bytes, double seconds);

// Prints one line per candidate: label, GB/s of `bytes` per call, and the ratio to the first
// candidate's GB/s.
void PrintRates(const std::vector<Candidate>& candidates, const std::vector<double>& seconds,
                size_t bytes);

// Prints a figure on a line of its own, for scripts that compare runs:
// "NAME WIDTHxHEIGHT BPP LAYOUT ratio R", followed by " threads T" when `threads` is given.
void PrintFigure(const char* name, int width, int height, int bytesPerPixel, const char* layout,
                 double ratio, int threads = 0);
