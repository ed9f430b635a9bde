#include "memory_limit.h"

#include <algorithm>

double ReadPerWritten(int bytesPerPixel) {
  return bytesPerPixel <= 3 ? 1.0 : static_cast<double>(bytesPerPixel) / 3;
}

double BestRoundGbps(const std::vector<double>& seconds, size_t bytes) {
  double fastest = 0;
  for (const double s : seconds) {
    if (s > 0 && (fastest == 0 || s < fastest)) fastest = s;
  }
  return fastest > 0 ? static_cast<double>(bytes) / fastest / 1e9 : 0.0;
}

bool MemoryBounds(bool cold, size_t dataBytes, size_t cacheBytes, int threads) {
  if (cold) return true;
  return dataBytes > cacheBytes * static_cast<size_t>(threads < 1 ? 1 : threads);
}

void ReadLimit::Measure() {
  best_ = std::max(best_, measure_());
  ++measurements_;
}

double ReadLimit::Best() {
  if (measurements_ == 0) Measure();
  return best_;
}

bool ReadLimit::Suspect(double outputGbps, int bytesPerPixel, bool bounded) {
  if (!bounded) return false;
  const double sourceGbps = outputGbps * ReadPerWritten(bytesPerPixel);
  // No measurement (no room for its block): nothing to hold the figure against.
  if (Best() <= 0 || sourceGbps <= best_) return false;
  Measure();  // beside the figure: the memory may carry more now than when last measured
  return sourceGbps > best_;
}
