/*
 * Resolves the board's entries by name, records what its callback is given, and brings a channel
 * to the point where frames can be grabbed. SetUp fills the entry table and hands it to the
 * recorder; OpenChannel then creates the channel, copies its geometry into the recorder, registers
 * the callback, attaches buffers and starts acquisition, after which Grab asks for frames.
 * RecordSignal appends to the recorder under its lock and wakes WaitFrames. Addresses travel
 * through the board as 32-bit integers, so this relies on a 32-bit process.
 */
#include "board_fixture.h"

#include <algorithm>
#include <thread>

// Looks up each entry before judging the whole, so on a false return the entries that were found
// are still filled in.
bool ResolveEntries(const BoardLibrary& board, BoardEntries* e) {
  e->OpenDriver = board.Entry<decltype(e->OpenDriver)>("_McOpenDriver@4");
  e->CloseDriver = board.Entry<decltype(e->CloseDriver)>("_McCloseDriver@0");
  e->Create = board.Entry<decltype(e->Create)>("_McCreate@8");
  e->CreateNm = board.Entry<decltype(e->CreateNm)>("_McCreateNm@8");
  e->Delete = board.Entry<decltype(e->Delete)>("_McDelete@4");
  e->StartAcq = board.Entry<decltype(e->StartAcq)>("_McStartAcq@0");
  e->StopAcq = board.Entry<decltype(e->StopAcq)>("_McStopAcq@0");
  e->SetParamInt = board.Entry<decltype(e->SetParamInt)>("_McSetParamInt@12");
  e->SetParamStr = board.Entry<decltype(e->SetParamStr)>("_McSetParamStr@12");
  e->SetParamInst = board.Entry<decltype(e->SetParamInst)>("_McSetParamInst@12");
  e->GetParamInt = board.Entry<decltype(e->GetParamInt)>("_McGetParamInt@12");
  e->GetParamStr = board.Entry<decltype(e->GetParamStr)>("_McGetParamStr@16");
  e->RegisterCallback = board.Entry<decltype(e->RegisterCallback)>("_McRegisterCallback@12");
  return e->OpenDriver && e->CloseDriver && e->Create && e->CreateNm && e->Delete && e->StartAcq && e->StopAcq &&
         e->SetParamInt && e->SetParamStr && e->SetParamInst && e->GetParamInt && e->GetParamStr && e->RegisterCallback;
}

void __stdcall RecordSignal(McSignalInfo* info) {
  Recorder& r = *reinterpret_cast<Recorder*>(static_cast<uintptr_t>(info->context));
  // Counts this callback too: 1 means it is alone, 2 or more that another had not finished.
  const int inside = ++r.inside;
  ++r.calls;
  int32_t user = 0, status = 0;
  // Remains the recorded code when the user value cannot be read or is zero, so such a frame does
  // not look like frame 0.
  uint32_t code = 0xFFFFFFFF;
  if (info->signal == kMcSignalFrameDone) {
    status = r.mc->GetParamInt(info->signalInfo, kMcBufferUser, &user);  // as a driver does
    if (status == kMcOk && user != 0) {
      PatternReadCode(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(user)), r.width, r.height,
                      r.bytesPerPixel, &code);
    }
  }
  if (r.callbackSleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.callbackSleepMs));
  {
    std::lock_guard<std::mutex> hold(r.lock);
    r.signals.push_back(*info);
    // These four vectors grow together, so index i means the same frame in each. signals also
    // takes the other codes, and its indices match theirs only when none came.
    if (info->signal == kMcSignalFrameDone) {
      r.userValues.push_back(user);
      r.userStatus.push_back(inside == 1 ? status : -100);  // -100: two callbacks at once
      r.frameCodes.push_back(code);
      r.times.push_back(std::chrono::steady_clock::now());
    }
  }
  --r.inside;
  r.changed.notify_all();
}

// Counts frames since the recorder was made, not since the call: waiting for a second frame takes
// a count of 2.
bool Recorder::WaitFrames(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(lock);
  return changed.wait_for(hold, timeout, [&] { return userValues.size() >= count; });
}

size_t Recorder::Frames() {
  std::lock_guard<std::mutex> hold(lock);
  return userValues.size();
}

void BoardTest::SetUp() {
  ASSERT_TRUE(board_.loaded()) << DefaultBoardPath();
  ASSERT_TRUE(ResolveEntries(board_, &mc_));
  board_.Reset();
  recorder_.mc = &mc_;
}

void BoardTest::TearDown() { board_.Reset(); }

uint32_t BoardTest::AddBuffer(int slot, int32_t bytes) {
  // The 16 extra bytes keep their 0xEE unless something writes past `bytes`, which lets tests
  // check the first byte after a frame.
  memory_.push_back(std::make_unique<std::vector<uint8_t>>(static_cast<size_t>(bytes) + 16, 0xEE));
  const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(memory_.back()->data()));
  uint32_t buffer = 0;
  EXPECT_EQ(mc_.Create(kMcBufferModel, &buffer), kMcOk);
  EXPECT_EQ(mc_.SetParamInt(buffer, kMcBufferSize, bytes), kMcOk);
  EXPECT_EQ(mc_.SetParamInt(buffer, kMcBufferWidth, recorder_.width), kMcOk);
  EXPECT_EQ(mc_.SetParamInst(buffer, kMcBufferAddress, address), kMcOk);
  // The address doubles as the user value, so RecordSignal can reach the pixels from the buffer
  // handle alone.
  EXPECT_EQ(mc_.SetParamInt(buffer, kMcBufferUser, static_cast<int32_t>(address)), kMcOk);
  EXPECT_EQ(mc_.SetParamInst(channel_, kMcAttachBuffer + slot, buffer), kMcOk);
  bufferObjects_.push_back(buffer);
  return buffer;
}

void BoardTest::OpenChannel(const char* camera, int buffers, int32_t bytes) {
  ASSERT_EQ(mc_.OpenDriver(nullptr), kMcOk);
  ASSERT_EQ(mc_.CreateNm("VALUE_M", &channel_), kMcOk);
  ASSERT_EQ(mc_.SetParamStr(channel_, kMcCameraFile, camera), kMcOk) << camera;
  // Read after the camera file, which sets the geometry, and before any callback can run, since
  // RecordSignal uses these fields without the lock.
  recorder_.width = Param(channel_, kMcFrameWidth);
  recorder_.height = Param(channel_, kMcFrameHeight);
  recorder_.bytesPerPixel = Param(channel_, kMcBytesPerPixel);
  ASSERT_EQ(mc_.RegisterCallback(channel_, RecordSignal, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&recorder_))),
            kMcOk);
  ASSERT_EQ(mc_.SetParamInt(channel_, kMcSignalEnable, kMcSignalEnableValue), kMcOk);
  const int32_t frame = recorder_.width * recorder_.height * recorder_.bytesPerPixel;
  for (int i = 0; i < buffers; ++i) AddBuffer(i, bytes == 0 ? frame : bytes);
  ASSERT_EQ(mc_.SetParamInt(channel_, kMcAcquisitionMode, kMcAcquisitionStart), kMcOk);
  ASSERT_EQ(mc_.SetParamInt(channel_, kMcChannelState, kMcStateIdle), kMcOk);
  ASSERT_EQ(mc_.StartAcq(), kMcOk);
}

void BoardTest::Grab(int32_t frames) {
  // The count must be in place before the state change that sets the sequence going. Tests pass -1
  // for a stream that runs until stopped.
  ASSERT_EQ(mc_.SetParamInt(channel_, kMcGrabCount, frames), kMcOk);
  ASSERT_EQ(mc_.SetParamInt(channel_, kMcChannelState, kMcStateGrabbing), kMcOk);
}

int32_t BoardTest::Param(uint32_t handle, int32_t param) {
  int32_t value = -12345;
  EXPECT_EQ(mc_.GetParamInt(handle, param, &value), kMcOk) << std::hex << param;
  return value;
}

bool BoardTest::Contains(const std::string& line) {
  const std::vector<std::string> journal = board_.Journal();
  return std::find(journal.begin(), journal.end(), line) != journal.end();
}
