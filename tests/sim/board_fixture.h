// The board's own tests: its vendor entries resolved by decorated name, a callback that
// records what it is given, and a fixture that sets a channel up the way a driver does.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board_interface.h"
#include "board_library.h"
#include "test_pattern.h"

struct BoardEntries {
  decltype(&McOpenDriver) OpenDriver;
  decltype(&McCloseDriver) CloseDriver;
  decltype(&McCreate) Create;
  decltype(&McCreateNm) CreateNm;
  decltype(&McDelete) Delete;
  decltype(&McStartAcq) StartAcq;
  decltype(&McStopAcq) StopAcq;
  decltype(&McSetParamInt) SetParamInt;
  decltype(&McSetParamStr) SetParamStr;
  decltype(&McSetParamInst) SetParamInst;
  decltype(&McGetParamInt) GetParamInt;
  decltype(&McGetParamStr) GetParamStr;
  decltype(&McRegisterCallback) RegisterCallback;
};
bool ResolveEntries(const BoardLibrary& board, BoardEntries* entries);

// What the callback saw. The callback's context is the address of one of these.
struct Recorder {
  const BoardEntries* mc = nullptr;
  int32_t width = 0, height = 0, bytesPerPixel = 0;  // to read the frame code
  int callbackSleepMs = 0;

  std::mutex lock;
  std::condition_variable changed;
  std::vector<McSignalInfo> signals;
  std::vector<int32_t> userValues;   // 0x80000 of the buffer, read from inside the callback
  std::vector<int32_t> userStatus;
  std::vector<uint32_t> frameCodes;  // read from the buffer inside the callback
  std::vector<std::chrono::steady_clock::time_point> times;
  std::atomic<int> inside{0};
  std::atomic<int> calls{0};

  // Waits until `count` signals of code 2 came, or the time-out passed.
  bool WaitFrames(size_t count, std::chrono::milliseconds timeout);
  size_t Frames();
};

void __stdcall RecordSignal(McSignalInfo* info);

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // McOpenDriver and a "VALUE_M" channel from `camera`, callback registered, signals on,
  // `buffers` buffer objects of `bytes` each (0: one frame) attached, acquisition started.
  void OpenChannel(const char* camera, int buffers = 1, int32_t bytes = 0);
  uint32_t AddBuffer(int slot, int32_t bytes);
  void Grab(int32_t frames = 1);
  int32_t Param(uint32_t handle, int32_t param);
  bool Contains(const std::string& line);

  BoardLibrary board_;
  BoardEntries mc_{};
  Recorder recorder_;
  uint32_t channel_ = 0;
  std::vector<uint32_t> bufferObjects_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> memory_;
};
