// Journal format: one line per vendor call, written when the call returns:
//   Entry(arg, arg, ...) -> status
// - handles: "board" (0x20000000), "channel#N", "buffer#N" (numbered per kind from 1 since the
//   last SimReset, deleted ones keep their name), any other value as 0x%X;
// - parameter identifiers and models: hex, uppercase, no padding ("0x5C000", "0x4FFFFFFF");
// - integers and capacities: signed decimal ("1", "-1", "16"); floats with %g;
// - addresses and callbacks: "0x%08X", or NULL;
// - texts: in double quotes; only ", CR and LF are escaped (as \", \r, \n), so paths with
//   backslashes read as they are; a null text is NULL;
// - out arguments: "&" and what the call wrote ("&1004", "&channel#1", "&\"SIMGRAB-01\""),
//   "&?" when the call failed and wrote nothing, NULL for a null pointer;
// - status: signed decimal.
// Entry by entry (h: a handle, p: an identifier, n: an integer, a: an address, t: a text):
//   McOpenDriver(a) -> s                 McCloseDriver() -> s
//   McCreate(p, &h) -> s                 McCreateNm(t, &h) -> s
//   McDelete(h) -> s                     McStartAcq() -> s          McStopAcq() -> s
//   McSetParamInt(h, p, n) -> s          McSetParamStr(h, p, t) -> s
//   McSetParamInst(h, p, h) -> s  for the attach slots 0x30000 + i, else McSetParamInst(h, p, a)
//   McGetParamInt(h, p, &n) -> s  (&h for the attach slots)
//   McGetParamStr(h, p, &t, n) -> s      McRegisterCallback(h, a, n) -> s
//   McSetParamNmInt(h, t, n)  McSetParamNmStr(h, t, t)  McSetParamNmFloat(h, t, %g)
//   McSetParamNmInst(h, t, a)  McGetParamNmInt(h, t, &?)  McGetParamNmStr(h, t, &?, n)
//   McGetParamNmFloat(h, t, &?)  McGetParamNmInst(h, t, &?)  McSetParamFloat(h, p, %g)
//   McGetParamFloat(h, p, &?)  McGetParamInst(h, p, &?)  McWaitSignal(h, n, n, &?)
//   McGetSignalInfo(h, n, &?)  -- each "-> s" as well; signal codes there are decimal.
// Each signal the board sends is journaled just before the callback runs, as
//   Signal(context, channel#N, code, buffer#N)
// with the record's fields in order. Lines past the limit (JournalLimit, default 0: none kept) drop
// the oldest ones.
#include "journal.h"

#include <windows.h>

#include <cstdio>
#include <deque>
#include <mutex>

#include "sync/srw_lock.h"

namespace {

constexpr size_t kViolationsKept = 1000;

struct JournalState {
  SrwLock lock;  // taken after g_board.lock when both are held
  std::deque<std::string> lines;
  size_t limit = 0;  // off until asked for
  std::deque<std::string> violations;
  int32_t violationCount = 0;
};
JournalState g_journal;

std::string Join(const std::deque<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace

void JournalAdd(std::string line) {
  std::lock_guard hold(g_journal.lock);
  if (g_journal.limit == 0) return;
  while (g_journal.lines.size() >= g_journal.limit) g_journal.lines.pop_front();
  g_journal.lines.push_back(std::move(line));
}

std::string JournalText() {
  std::lock_guard hold(g_journal.lock);
  return Join(g_journal.lines);
}

void JournalClear() {
  std::lock_guard hold(g_journal.lock);
  std::deque<std::string>().swap(g_journal.lines);
}

void JournalSetLimit(int32_t lines) {
  std::lock_guard hold(g_journal.lock);
  g_journal.limit = static_cast<size_t>(lines);
  while (g_journal.lines.size() > g_journal.limit) g_journal.lines.pop_front();
}

int32_t JournalLimit() {
  std::lock_guard hold(g_journal.lock);
  return static_cast<int32_t>(g_journal.limit);
}

void ViolationAdd(std::string what) {
  std::lock_guard hold(g_journal.lock);
  ++g_journal.violationCount;
  if (g_journal.violations.size() < kViolationsKept) g_journal.violations.push_back(std::move(what));
}

std::string ViolationText() {
  std::lock_guard hold(g_journal.lock);
  return Join(g_journal.violations);
}

int32_t ViolationCount() {
  std::lock_guard hold(g_journal.lock);
  return g_journal.violationCount;
}

void ViolationClear() {
  std::lock_guard hold(g_journal.lock);
  g_journal.violations.clear();
  g_journal.violationCount = 0;
}

std::string JournalHex(int32_t identifier) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", static_cast<uint32_t>(identifier));
  return text;
}

std::string JournalAddress(uint32_t address) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", address);
  return text;
}

std::string JournalAddress(const void* address) {
  if (address == nullptr) return "NULL";
  return JournalAddress(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)));
}

std::string JournalQuote(const char* text) {
  if (text == nullptr) return "NULL";
  std::string quoted = "\"";
  for (const char* c = text; *c != '\0'; ++c) {
    switch (*c) {
      case '"': quoted += "\\\""; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      default: quoted += *c; break;
    }
  }
  return quoted + "\"";
}

std::string JournalOut(const void* pointer, bool written, const std::string& value) {
  if (pointer == nullptr) return "NULL";
  return written ? "&" + value : "&?";
}
