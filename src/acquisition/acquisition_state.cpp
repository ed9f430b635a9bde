#include "acquisition/acquisition_state.h"

AcquisitionState g_acq;

std::atomic<uint32_t>* FillCountOf(const uint8_t* frame) {
  for (int i = 0; i < kFrameBufferCount; ++i) {
    if (g_acq.frameBuffers[i] == frame) return &g_acq.fillCounts[i];
  }
  return nullptr;
}

uint32_t FillCountNow(const uint8_t* frame) {
  const std::atomic<uint32_t>* count = FillCountOf(frame);
  return count != nullptr ? count->load() : 0;
}

int FrameBufferIndex(const uint8_t* frame) {
  for (int i = 0; i < kFrameBufferCount; ++i) {
    if (frame != nullptr && g_acq.frameBuffers[i] == frame) return i;
  }
  return -1;
}
