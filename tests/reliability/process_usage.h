// What this process holds, as a leak check reads it.
#pragma once

#include <cstdint>
#include <string>

struct ProcessUsage {
  int64_t privateBytes = 0;  // committed memory of this process alone
  int64_t handles = 0;
  int64_t threads = 0;
  // The lowest thread-local-storage index free: it moves up when a slot is taken and never
  // given back.
  int64_t firstFreeTlsSlot = -1;
};

ProcessUsage MeasureProcessUsage();

// "private +12345 bytes, handles +0, threads +0, first free TLS slot 5 -> 5" from `before`
// to `after`.
std::string DescribeChange(const ProcessUsage& before, const ProcessUsage& after);

// Checks the change from `before` to `after`, taken around cycles after warm-up ones, against
// what a cycle may leave behind at most; returns it described. Wine's heap keeps some pages it
// grew into, and its own service threads come and go; a leak of one frame buffer set per cycle
// (3 x 12 KiB) is past the margins within ten cycles, a leak of one small heap block per cycle
// within a few thousand.
std::string ExpectNothingLeftBehind(const ProcessUsage& before, const ProcessUsage& after);

// The number of cycles to run: VQ_STRESS_CYCLES when set to a positive number, else `fallback`.
int CyclesFromEnvironment(int fallback);
