// The simulated board, loaded by a test before the driver loads it: the test's own reference
// keeps the board's state alive while the driver unloads and reloads it, and gives the test
// the board's control and journal exports.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "temp_folder.h"

std::string DefaultBoardPath();  // BoardFolder() + "multicam.dll"
std::string MissingEntryBoardPath();  // the variant without _McStopAcq@0

// Journal lines a test's board keeps (the board's own default keeps none).
inline constexpr int32_t kTestJournalLimit = 100000;

class BoardLibrary {
 public:
  explicit BoardLibrary(const std::string& path = DefaultBoardPath());
  ~BoardLibrary();
  BoardLibrary(const BoardLibrary&) = delete;
  BoardLibrary& operator=(const BoardLibrary&) = delete;

  // True when the DLL loaded and every Sim* export was found.
  bool loaded() const { return module_ != nullptr && reset_ != nullptr; }
  HMODULE module() const { return module_; }

  // SimReset, then the journal on again.
  void Reset() const;
  int SetOption(const std::string& name, int32_t value) const;
  int SetText(const std::string& name, const std::string& text) const;
  std::vector<std::string> Journal() const;
  void ClearJournal() const;
  int Counter(const std::string& name) const;
  std::vector<std::string> Violations() const;

  // An export by name (a vendor entry under its decorated name), or null.
  FARPROC Find(const char* name) const;
  template <typename Fn>
  Fn Entry(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(Find(name)));
  }

 private:
  void TurnJournalOn() const;

  HMODULE module_ = nullptr;
  void(__stdcall* reset_)(void) = nullptr;
  int32_t(__stdcall* setOption_)(const char*, int32_t) = nullptr;
  int32_t(__stdcall* setText_)(const char*, const char*) = nullptr;
  int32_t(__stdcall* getJournal_)(char*, int32_t) = nullptr;
  void(__stdcall* clearJournal_)(void) = nullptr;
  int32_t(__stdcall* getCounter_)(const char*) = nullptr;
  int32_t(__stdcall* getViolations_)(char*, int32_t) = nullptr;
};

// Nothing of the board is held and nothing was misused: no violation, no object alive, the
// vendor driver closed, acquisition stopped and no callback running.
::testing::AssertionResult BoardReleased(const BoardLibrary& board);
