// Replay of traces written by the tracer (tools/trace): see replay.h and README.md.
//
// A trace line is "<seconds>.<microseconds> <thread> <call>", or a note "... # text". Calls are
// answered per recorded thread: a live thread of the host takes the recorded host thread that
// appears first and has not been taken yet; calls made from inside a replayed signal take the
// thread the signal came on. Before a host call is answered, every signal recorded before it
// has been sent. A signal is sent by the board's replay thread at the time after its host call
// (the last host call recorded before it) that the trace shows.
#include "replay.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "board_interface.h"
#include "journal.h"
#include "sync/srw_lock.h"
#include "trace_text.h"

namespace {

constexpr DWORD kSignalWaitMs = 5000;  // a host call waits this long at most for earlier signals
// Counted from the last signal sent, or from the thread's start, and checked while the next
// signal's host call is still unanswered.
constexpr DWORD kIdleExitMs = 2000;
constexpr DWORD kStopWaitMs = 10000;   // SimReset and a new replay wait this long for the thread    // the replay thread ends when nothing is due for this long
// Invented handles are a base joined with a counter that starts at 1: the first channel is
// 0x40000001, the first buffer 0x50000001.
constexpr uint32_t kChannelBase = 0x40000000;
constexpr uint32_t kBufferBase = 0x50000000;

// One recorded line. `micros` is on the trace's clock and `consumedAtUs` on the live one from
// NowUs; the two are never compared directly, only differences are carried over. `anchor` is an
// index into ReplayState::lines, -1 for none.
struct TraceEntry {
  std::string where;  // file:line
  uint64_t micros = 0;
  uint32_t thread = 0;
  bool signal = false;
  std::string text;   // the call as recorded, from its entry name on
  std::string entry;
  std::vector<std::string> args;
  int32_t status = 0;
  int file = 0;
  int anchor = -1;    // signals: the host call they followed
  bool consumed = false;
  uint64_t consumedAtUs = 0;
};

// Everything but `active` is read and changed under `lock`. `queues` and `signals` hold indexes
// into `lines`, so the order of `lines` must not change once they are built.
struct ReplayState {
  SrwLock lock;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
  std::atomic<bool> active{false};  // read by every entry without the lock
  // Set at the first call that differs from the trace; from then on ReplayCall answers
  // kMcWrongState until ReplayLoad succeeds.
  bool parted = false;
  std::string loadError;
  std::vector<TraceEntry> lines;
  // Recorded threads that carry at least one signal. Their calls are neither anchors nor
  // candidates for a live host thread.
  std::set<uint32_t> signalThreads;
  std::map<uint32_t, std::vector<int>> queues;  // recorded thread -> its calls, in order
  std::map<uint32_t, size_t> queueNext;
  std::vector<uint32_t> hostThreads;            // in order of first appearance
  std::map<DWORD, uint32_t> liveThreads;        // live host thread -> recorded thread
  std::vector<int> signals;
  // A position in `signals`, not in `lines`.
  size_t nextSignal = 0;
  DWORD replayThreadId = 0;
  uint32_t playingAs = 0;  // the recorded thread of the signal being sent
  int callbacksRunning = 0;
  std::map<std::string, uint32_t> nameToLive;
  std::map<uint32_t, std::string> liveToName;
  // Counters for channels [0] and buffers [1]. ReplayLoad does not reset them, so a new trace goes
  // on with fresh numbers.
  uint32_t nextHandle[2] = {1, 1};
  std::map<uint32_t, uint32_t> addresses;  // recorded -> live
  std::map<uint32_t, std::pair<McCallback, uint32_t>> callbacks;  // live channel -> callback, context
  HANDLE thread = nullptr;
  // Set by EnsureReplayThread before the thread exists and cleared by the thread itself when it
  // leaves its loop.
  bool threadRunning = false;
  bool stop = false;
};
ReplayState g_replay;

uint64_t NowUs() {
  static LARGE_INTEGER rate = [] {
    LARGE_INTEGER r;
    QueryPerformanceFrequency(&r);
    return r;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // Whole seconds and the remainder are scaled apart, so the product with 1000000 does not
  // overflow on a large counter. At a rate of 10000000, a count of 25000000 gives 2 * 1000000 +
  // 5000000 * 1000000 / 10000000 = 2500000.
  return static_cast<uint64_t>(now.QuadPart) / static_cast<uint64_t>(rate.QuadPart) * 1000000 +
         static_cast<uint64_t>(now.QuadPart) % static_cast<uint64_t>(rate.QuadPart) * 1000000 /
             static_cast<uint64_t>(rate.QuadPart);
}

// Splits "a, b, "c, d", {e, f}" at the commas outside quotes and braces.
std::vector<std::string> SplitArgs(const std::string& text) {
  std::vector<std::string> args;
  if (text.empty()) return args;
  std::string current;
  bool quoted = false;
  int braces = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      current += c;
      // An escaped quote belongs to the text and does not end it, so both characters are taken
      // together.
      if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
        current += text[++i];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '{') ++braces;
    if (c == '}') --braces;
    // Only a comma followed by a space separates, and the space is dropped. For {1, 2}, &? the
    // first comma is inside braces, so the result is two arguments.
    if (c == ',' && braces == 0 && i + 1 < text.size() && text[i + 1] == ' ') {
      args.push_back(current);
      current.clear();
      ++i;
      continue;
    }
    current += c;
  }
  args.push_back(current);
  return args;
}

// Accepts "Name(args) -> status" for a call and "Signal(args)" without a status for a signal. The
// name ends at the first parenthesis; X(a, b) -> 3 gives entry X, two arguments and status 3.
bool ParseLine(const std::string& line, TraceEntry* entry) {
  TraceLineHead head;
  if (!ReadTraceLineHead(line, &head)) return false;
  entry->micros = head.micros;
  entry->thread = head.thread;
  entry->text = line.substr(head.rest);
  const std::string& call = entry->text;
  const size_t open = call.find('(');
  if (open == std::string::npos || open == 0) return false;
  entry->entry = call.substr(0, open);
  if (entry->entry == "Signal") {
    if (call.back() != ')') return false;
    entry->signal = true;
    entry->args = SplitArgs(call.substr(open + 1, call.size() - open - 2));
    // ReplayThread reads arguments 0 to 3 without checking, so a shorter signal is refused here.
    return entry->args.size() >= 4;
  }
  // The last arrow is taken, because a quoted argument may contain the same characters.
  const size_t arrow = call.rfind(") -> ");
  if (arrow == std::string::npos || arrow < open) return false;
  entry->args = SplitArgs(call.substr(open + 1, arrow - open - 1));
  char* end = nullptr;
  // The 5 skips the characters of ") -> "; whatever follows the number makes the line invalid.
  entry->status = static_cast<int32_t>(strtol(call.c_str() + arrow + 5, &end, 10));
  return end != nullptr && *end == '\0';
}

// Appends the entries of one trace to `lines`. On a bad line the entries before it stay there, so
// the caller must throw the vector away on failure.
bool ReadTrace(const std::string& path, int file, std::vector<TraceEntry>* lines, std::string* error) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = "replay: cannot read " + path;
    return false;
  }
  std::string bytes;
  char chunk[65536];
  DWORD got = 0;
  while (ReadFile(handle, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(handle);
  return ForEachTraceLine(bytes, [&](const std::string& line, int number) {
    if (line.empty()) return true;
    // A note has "# " where a call has its name, right after the second space. It has to be
    // skipped before ParseLine, which would refuse it or take it for a call.
    const size_t space = line.find(' ');
    const size_t second = space == std::string::npos ? space : line.find(' ', space + 1);
    if (second != std::string::npos && line.compare(second + 1, 2, "# ") == 0) return true;  // a note
    TraceEntry entry;
    if (!ParseLine(line, &entry)) {
      *error = "replay: " + path + ":" + std::to_string(number) + " is not a trace line: " + line;
      return false;
    }
    entry.where = path + ":" + std::to_string(number);
    entry.file = file;
    lines->push_back(std::move(entry));
    return true;
  });
}

// The whole text must be a number for *ok. "0x1F" gives 31 and "-1" gives 0xFFFFFFFF, so signed
// and unsigned values share one 32-bit form; "0x" alone stops at the x and fails.
uint32_t ParseNumber(const std::string& text, bool* ok) {
  char* end = nullptr;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const unsigned long long value = hex ? strtoull(text.c_str() + 2, &end, 16) : static_cast<unsigned long long>(strtoll(text.c_str(), &end, 10));
  *ok = end != nullptr && *end == '\0' && !text.empty();
  return static_cast<uint32_t>(value);
}

// Without leading zeros, unlike Address, which pads to eight digits. Matches compares text with
// text, so both forms have to agree with what the trace holds.
std::string Hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
  return text;
}

std::string Address(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

// The reverse of LiveHandle. A handle without a name is shown as hex, which is how a recorded
// plain value looks.
std::string LiveName(uint32_t handle) {
  if (handle == kMcBoardObject) return "board";
  auto found = g_replay.liveToName.find(handle);
  return found != g_replay.liveToName.end() ? found->second : Hex(handle);
}

// The live handle for a recorded name (a recorded 0x value stands for itself).
uint32_t LiveHandle(const std::string& name) {
  if (name == "board") return kMcBoardObject;
  auto found = g_replay.nameToLive.find(name);
  if (found != g_replay.nameToLive.end()) return found->second;
  bool ok = false;
  const uint32_t value = ParseNumber(name, &ok);
  return ok ? value : 0;
}

// Gives a recorded name its live handle and records the pair in both directions. The prefix
// decides the kind where there is one; `channel` counts only for a name that is neither prefixed
// nor a number. The number in the name is not used: "buffer#3" may become 0x50000001. A name
// handed out again moves to the newer handle.
uint32_t NewLiveHandle(const std::string& name, bool channel) {
  uint32_t live;
  if (name.rfind("channel#", 0) == 0 || name.rfind("buffer#", 0) == 0) {
    const bool isChannel = name[0] == 'c';
    live = (isChannel ? kChannelBase : kBufferBase) | g_replay.nextHandle[isChannel ? 0 : 1]++;
  } else {
    bool ok = false;
    live = ParseNumber(name, &ok);
    if (!ok) live = (channel ? kChannelBase : kBufferBase) | g_replay.nextHandle[channel ? 0 : 1]++;
  }
  g_replay.nameToLive[name] = live;
  g_replay.liveToName[live] = name;
  return live;
}

// Turns an address the trace handed back into the live one the host passed earlier; a value never
// seen as an address comes back unchanged.
uint32_t MappedValue(uint32_t recorded) {
  auto found = g_replay.addresses.find(recorded);
  return found != g_replay.addresses.end() ? found->second : recorded;
}

std::string Quote(const char* text) {
  if (text == nullptr) return "NULL";
  std::string quoted = "\"";
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '"') quoted += "\\\"";
    else if (*c == '\n') quoted += "\\n";
    else if (*c == '\r') quoted += "\\r";
    else quoted += *c;
  }
  return quoted + "\"";
}

// Text that is not in quotes, NULL included, gives an empty string.
std::string Unquote(const std::string& quoted) {
  std::string text;
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return text;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    // The bound keeps the closing quote from being read as an escaped one: in a text that ends
    // with a backslash, that backslash is copied as it is.
    if (quoted[i] == '\\' && i + 2 < quoted.size()) {
      const char next = quoted[i + 1];
      if (next == '"' || next == 'n' || next == 'r') {
        text += next == '"' ? '"' : next == 'n' ? '\n' : '\r';
        ++i;
        continue;
      }
    }
    text += quoted[i];
  }
  return text;
}

// Relies on the order of ReplayArg::Kind: kinds from kOutHandle on are outs, so a new input kind
// must be declared before it.
bool IsOut(ReplayArg::Kind kind) { return kind >= ReplayArg::kOutHandle; }

// The live argument as a trace would show it (outs as "&...").
std::string Shown(const ReplayArg& arg) {
  // For inputs compared by text the result must equal the recorded argument character for
  // character, or Matches reports a difference.
  char text[48];
  switch (arg.kind) {
    case ReplayArg::kHandle: return LiveName(arg.value);
    case ReplayArg::kIdentifier: return Hex(arg.value);
    case ReplayArg::kInteger: return std::to_string(static_cast<int32_t>(arg.value));
    case ReplayArg::kUnsigned: return std::to_string(arg.value);
    case ReplayArg::kText: return Quote(arg.text);
    case ReplayArg::kFloat: snprintf(text, sizeof text, "%g", arg.number); return text;
    case ReplayArg::kPointer: return arg.value == 0 ? "NULL" : Address(arg.value);
    case ReplayArg::kAddress: return Address(arg.value);
    case ReplayArg::kAddressInteger: return std::to_string(static_cast<int32_t>(arg.value));
    // With attachSlot and a value other than 0 this is a handle and shown by name; otherwise it is
    // treated as an address. Matches makes the same choice.
    case ReplayArg::kInstance: return arg.attachSlot && arg.value != 0 ? LiveName(arg.value) : Address(arg.value);
    default: return arg.out == nullptr ? "NULL" : "&...";
  }
}

std::string LiveText(const char* entry, std::initializer_list<ReplayArg> args) {
  std::string text = std::string(entry) + "(";
  bool first = true;
  for (const ReplayArg& arg : args) {
    text += (first ? "" : ", ") + Shown(arg);
    first = false;
  }
  return text + ")";
}

// Maps a recorded address to the live one; false when one is null and the other not.
bool MapAddress(const std::string& recorded, uint32_t live, bool pointer) {
  // Addresses differ from run to run, so just null against not null is checked, and the pair is
  // remembered for MappedValue. If the trace has 0x00A30000 and the host passes 0x01200000, a
  // later out of 0x00A30000 is written as 0x01200000.
  if (pointer && recorded == "NULL") return live == 0;
  bool ok = false;
  const uint32_t value = ParseNumber(recorded, &ok);
  if (!ok || (value == 0) != (live == 0)) return false;
  if (value != 0) g_replay.addresses[value] = live;
  return true;
}

bool Matches(const TraceEntry& line, const char* entry, std::initializer_list<ReplayArg> args) {
  // The argument counts must agree here, since this loop and the one in Answer index the recorded
  // arguments by the live ones.
  if (line.signal || line.entry != entry || line.args.size() != args.size()) return false;
  size_t i = 0;
  for (const ReplayArg& arg : args) {
    const std::string& recorded = line.args[i++];
    switch (arg.kind) {
      case ReplayArg::kPointer:
        if (!MapAddress(recorded, arg.value, true)) return false;
        break;
      case ReplayArg::kAddress:
      case ReplayArg::kAddressInteger:
        if (!MapAddress(recorded, arg.value, false)) return false;
        break;
      case ReplayArg::kInstance:
        if (arg.attachSlot && arg.value != 0) {
          if (recorded != LiveName(arg.value)) return false;
        } else if (!MapAddress(recorded, arg.value, false)) {
          return false;
        }
        break;
      default:
        if (IsOut(arg.kind)) {
          // An out is compared only for being NULL or not; its recorded value is what Answer
          // writes.
          if ((arg.out == nullptr) != (recorded == "NULL")) return false;
        } else if (recorded != Shown(arg)) {
          return false;
        }
        break;
    }
  }
  return true;
}

// Writes what the trace says the call handed back.
void Answer(const TraceEntry& line, std::initializer_list<ReplayArg> args) {
  size_t i = 0;
  for (const ReplayArg& arg : args) {
    const std::string& recorded = line.args[i++];
    // Inputs, NULL outs and outs recorded as "&?" are passed over, so the caller's variable keeps
    // what it held.
    if (!IsOut(arg.kind) || arg.out == nullptr || recorded.size() < 2 || recorded[0] != '&' || recorded == "&?") continue;
    const std::string value = recorded.substr(1);
    bool ok = false;
    switch (arg.kind) {
      case ReplayArg::kOutHandle:
        *static_cast<uint32_t*>(arg.out) = NewLiveHandle(value, arg.channel);
        break;
      case ReplayArg::kOutInteger: {
        const uint32_t number = ParseNumber(value, &ok);
        // The recorded value may be a number, possibly an address to translate, or a handle's
        // name, which LiveHandle resolves (0 when unknown).
        if (ok) *static_cast<uint32_t*>(arg.out) = MappedValue(number);
        else *static_cast<uint32_t*>(arg.out) = LiveHandle(value);
        break;
      }
      case ReplayArg::kOutAddress: {
        const uint32_t number = ParseNumber(value, &ok);
        if (ok) *static_cast<uint32_t*>(arg.out) = MappedValue(number);
        break;
      }
      case ReplayArg::kOutText: {
        const std::string text = Unquote(value);
        if (arg.capacity > 0) {
          // Cut to leave room for the terminator: ten characters into a capacity of 8 write seven
          // and a zero. A capacity of 0 writes nothing.
          const size_t count = text.size() < static_cast<size_t>(arg.capacity) ? text.size() : static_cast<size_t>(arg.capacity) - 1;
          memcpy(arg.out, text.data(), count);
          static_cast<char*>(arg.out)[count] = '\0';
        }
        break;
      }
      case ReplayArg::kOutFloat:
        *static_cast<double*>(arg.out) = strtod(value.c_str(), nullptr);
        break;
      case ReplayArg::kOutRecord: {
        if (value.size() < 2 || value.front() != '{' || value.back() != '}') break;
        const std::vector<std::string> fields = SplitArgs(value.substr(1, value.size() - 2));
        // A record is context, instance, signal, signalInfo and an optional fifth field; with
        // fewer than four it is left unwritten.
        if (fields.size() < 4) break;
        McSignalInfo* info = static_cast<McSignalInfo*>(arg.out);
        info->context = ParseNumber(fields[0], &ok);
        info->instance = LiveHandle(fields[1]);
        info->signal = static_cast<int32_t>(ParseNumber(fields[2], &ok));
        info->signalInfo = LiveHandle(fields[3]);
        info->spare = fields.size() > 4 ? ParseNumber(fields[4], &ok) : 0;
        break;
      }
      default:
        break;
    }
  }
}

// Called under the lock. Setting `stop` ends the replay thread's loop and keeps EnsureReplayThread
// from starting another, so no further signal is sent after the first difference.
void Part(const std::string& what) {
  g_replay.parted = true;
  g_replay.stop = true;
  ViolationAdd(what);
  WakeAllConditionVariable(&g_replay.changed);
}

// The lock is given up during the sleep and held again on return, so callers must test their
// condition anew; a wake-up or a timeout proves nothing.
void WaitChanged(DWORD ms) { SleepConditionVariableSRW(&g_replay.changed, g_replay.lock.native(), ms, 0); }

DWORD WINAPI ReplayThread(void* module) {
  {
    std::lock_guard hold(g_replay.lock);
    // EnsureReplayThread waits for this id as the sign that the thread is running.
    g_replay.replayThreadId = GetCurrentThreadId();
    WakeAllConditionVariable(&g_replay.changed);
    uint64_t idleSince = NowUs();
    while (!g_replay.stop && g_replay.nextSignal < g_replay.signals.size()) {
      TraceEntry& signal = g_replay.lines[static_cast<size_t>(g_replay.signals[g_replay.nextSignal])];
      const uint64_t now = NowUs();
      // A signal must not come before the call it followed has been answered.
      if (signal.anchor >= 0 && !g_replay.lines[static_cast<size_t>(signal.anchor)].consumed) {
        if (now - idleSince > kIdleExitMs * 1000ull) break;  // started again by the next call
        WaitChanged(100);
        continue;
      }
      uint64_t due = now;
      if (signal.anchor >= 0) {
        const TraceEntry& anchor = g_replay.lines[static_cast<size_t>(signal.anchor)];
        // The recorded gap is added to the live time of the answer: a call at 1000000 and its
        // signal at 1016000, answered live at 5000000, make the signal due at 5016000. The
        // comparison avoids an unsigned wrap. Without an anchor the signal is due at once.
        due = anchor.consumedAtUs + (signal.micros > anchor.micros ? signal.micros - anchor.micros : 0);
      }
      if (due > now) {
        // Rounded up so the wait does not end early (1500 us become 2 ms), and cut to 100 ms so
        // the state is looked at again regularly.
        const uint64_t ms = (due - now + 999) / 1000;
        WaitChanged(static_cast<DWORD>(ms < 100 ? ms : 100));
        continue;
      }
      const uint32_t channel = LiveHandle(signal.args[1]);
      auto registered = g_replay.callbacks.find(channel);
      bool ok = false;
      McSignalInfo info{};
      // The host gets the context it registered in this run; the recorded one stands in when there
      // is no registration.
      info.context = registered != g_replay.callbacks.end() ? registered->second.second : ParseNumber(signal.args[0], &ok);
      info.instance = channel;
      info.signal = static_cast<int32_t>(ParseNumber(signal.args[2], &ok));
      info.signalInfo = LiveHandle(signal.args[3]);
      info.spare = signal.args.size() > 4 ? ParseNumber(signal.args[4], &ok) : 0;
      // Marked as sent before the callback runs: host calls waiting for this signal may go on, and
      // `playingAs` must be set for the calls the callback makes. The lock is held until
      // callbacksRunning is raised, so a waiting stop sees both changes together.
      signal.consumed = true;
      signal.consumedAtUs = now;
      ++g_replay.nextSignal;
      g_replay.playingAs = signal.thread;
      WakeAllConditionVariable(&g_replay.changed);
      JournalAdd(signal.text);
      if (registered != g_replay.callbacks.end() && registered->second.first != nullptr) {
        McCallback callback = registered->second.first;
        ++g_replay.callbacksRunning;
        // The callback may call back into ReplayCall, which takes this lock, and the lock is not
        // recursive. The function pointer was copied beforehand because the map may change
        // meanwhile.
        g_replay.lock.unlock();
        callback(&info);
        g_replay.lock.lock();
        --g_replay.callbacksRunning;
        WakeAllConditionVariable(&g_replay.changed);
      } else {
        ViolationAdd("replay: the signal of " + signal.where + " came with no callback registered on " + signal.args[1]);
      }
      idleSince = NowUs();
    }
    g_replay.threadRunning = false;
    g_replay.replayThreadId = 0;
    WakeAllConditionVariable(&g_replay.changed);
  }
  // Outside the block above, because this call does not return and would leave the lock held. It
  // drops the module reference EnsureReplayThread took, so the code stays loaded until the thread
  // is gone.
  FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
}

// Under the lock, on a host's call: the replay thread runs while signals are left to send.
// Waits for its start before the call is answered (a thread's start is seen by the driver).
void EnsureReplayThread() {
  if (g_replay.threadRunning || g_replay.stop || g_replay.nextSignal >= g_replay.signals.size()) return;
  if (g_replay.thread != nullptr) {
    // The previous thread has left its loop and touches nothing more: it only ends.
    CloseHandle(g_replay.thread);
    g_replay.thread = nullptr;
  }
  HMODULE module = nullptr;
  // Without the unchanged-refcount flag this adds a reference to the board's module, which the new
  // thread gives back as it exits.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&ReplayThread), &module)) return;
  // Set before the wait below gives up the lock, so another host thread entering then does not
  // start a second replay thread.
  g_replay.threadRunning = true;
  g_replay.replayThreadId = 0;
  g_replay.thread = CreateThread(nullptr, 0, ReplayThread, module, 0, nullptr);
  if (g_replay.thread == nullptr) {
    g_replay.threadRunning = false;
    FreeLibrary(module);
    return;
  }
  const uint64_t start = NowUs();
  while (g_replay.threadRunning && g_replay.replayThreadId == 0 && NowUs() - start < kSignalWaitMs * 1000ull) {
    WaitChanged(50);
  }
}

// Called with the lock held, and gives it up while waiting, since the thread needs it to leave its
// loop. `stop` stays set; ReplayLoad clears it.
void StopThread() {
  g_replay.stop = true;
  WakeAllConditionVariable(&g_replay.changed);
  HANDLE thread = g_replay.thread;
  g_replay.thread = nullptr;
  if (thread == nullptr) return;
  // From inside a callback this is the replay thread itself, which cannot wait for its own end.
  if (GetCurrentThreadId() != g_replay.replayThreadId) {
    g_replay.lock.unlock();
    const DWORD waited = WaitForSingleObject(thread, kStopWaitMs);
    g_replay.lock.lock();
    if (waited != WAIT_OBJECT_0) ViolationAdd("replay: the signal thread did not end: a callback has not returned");
  }
  CloseHandle(thread);
}

// The recorded thread a live call is answered from.
uint32_t RecordedThread() {
  const DWORD live = GetCurrentThreadId();
  // Calls made inside a callback are answered from the recorded thread of that signal.
  if (live == g_replay.replayThreadId && g_replay.playingAs != 0) return g_replay.playingAs;
  auto found = g_replay.liveThreads.find(live);
  if (found != g_replay.liveThreads.end()) return found->second;
  for (uint32_t recorded : g_replay.hostThreads) {
    bool taken = false;
    for (const auto& [thread, mapped] : g_replay.liveThreads) taken = taken || mapped == recorded;
    if (!taken) {
      g_replay.liveThreads[live] = recorded;
      return recorded;
    }
  }
  // More live threads than recorded ones: the extra ones share the first recorded thread's calls,
  // and this is not remembered in liveThreads.
  return g_replay.hostThreads.empty() ? 0 : g_replay.hostThreads.front();
}

}  // namespace

// `files` is a list of paths separated by '|', empty parts skipped. All of them are read before
// the running replay is touched, so a failure leaves it in place and just sets loadError.
bool ReplayLoad(const std::string& files) {
  std::vector<TraceEntry> lines;
  std::string error;
  int file = 0;
  for (size_t start = 0; start < files.size();) {
    size_t end = files.find('|', start);
    if (end == std::string::npos) end = files.size();
    const std::string path = files.substr(start, end - start);
    if (!path.empty() && !ReadTrace(path, file++, &lines, &error)) {
      std::lock_guard hold(g_replay.lock);
      g_replay.loadError = error;
      JournalAdd(error);
      return false;
    }
    start = end + 1;
  }
  std::lock_guard hold(g_replay.lock);
  // The replay thread works on `lines`, so it has to be gone before they are replaced.
  StopThread();
  g_replay.lines = std::move(lines);
  g_replay.signalThreads.clear();
  g_replay.queues.clear();
  g_replay.queueNext.clear();
  g_replay.hostThreads.clear();
  g_replay.liveThreads.clear();
  g_replay.signals.clear();
  g_replay.nextSignal = 0;
  g_replay.playingAs = 0;
  g_replay.nameToLive.clear();
  g_replay.liveToName.clear();
  g_replay.addresses.clear();
  g_replay.callbacks.clear();
  g_replay.parted = false;
  g_replay.stop = false;
  g_replay.loadError.clear();
  // A pass of its own, because the next loop must know whether a thread carries signals even when
  // its first signal comes later in the trace.
  for (const TraceEntry& line : g_replay.lines) {
    if (line.signal) g_replay.signalThreads.insert(line.thread);
  }
  int lastHostCall = -1;
  int lastFile = -1;
  for (size_t i = 0; i < g_replay.lines.size(); ++i) {
    TraceEntry& line = g_replay.lines[i];
    // Anchors do not reach across files, so a gap is always measured within one trace. A signal
    // before its file's first host call keeps -1.
    if (line.file != lastFile) lastHostCall = -1, lastFile = line.file;
    if (line.signal) {
      line.anchor = lastHostCall;
      g_replay.signals.push_back(static_cast<int>(i));
      continue;
    }
    g_replay.queues[line.thread].push_back(static_cast<int>(i));
    // A call on a signal thread is queued like the others but does not move the anchor. With a
    // call on thread 7, then a signal, a call and another signal on thread 9, both signals are
    // anchored to the call on 7.
    if (g_replay.signalThreads.count(line.thread) == 0) {
      lastHostCall = static_cast<int>(i);
      bool known = false;
      for (uint32_t t : g_replay.hostThreads) known = known || t == line.thread;
      if (!known) g_replay.hostThreads.push_back(line.thread);
    }
  }
  // An empty list turns replay off. The release pairs with the acquire in ReplayActive.
  g_replay.active.store(!files.empty(), std::memory_order_release);
  return true;
}

void ReplayStop() {
  std::lock_guard hold(g_replay.lock);
  StopThread();
  g_replay.active.store(false, std::memory_order_release);
  g_replay.lines.clear();
}

bool ReplayActive() { return g_replay.active.load(std::memory_order_acquire); }

std::string ReplayLoadError() {
  std::lock_guard hold(g_replay.lock);
  return g_replay.loadError;
}

// Answers one live call from the next unanswered line of its recorded thread: waits for earlier
// signals, compares, writes the outs and returns the recorded status. The lock is held throughout
// except during waits, so calls are answered one at a time.
int32_t ReplayCall(const char* entry, std::initializer_list<ReplayArg> args) {
  std::lock_guard hold(g_replay.lock);
  const std::string live = LiveText(entry, args);
  if (g_replay.parted) {
    JournalAdd(live + " -> " + std::to_string(kMcWrongState) + " (replay parted)");
    return kMcWrongState;
  }
  // False for calls from a callback. Those must not wait for signals, because the thread that
  // sends them is the one calling.
  const bool hostCall = GetCurrentThreadId() != g_replay.replayThreadId || g_replay.playingAs == 0;
  if (hostCall) EnsureReplayThread();
  const uint32_t thread = RecordedThread();
  // References into a std::map stay valid while other threads add entries during the waits below.
  std::vector<int>& queue = g_replay.queues[thread];
  size_t& next = g_replay.queueNext[thread];
  if (next >= queue.size()) {
    Part("replay parts after the end of the trace on thread " + std::to_string(thread) + ": the driver called " + live);
    JournalAdd(live + " -> " + std::to_string(kMcWrongState) + " (replay parted)");
    return kMcWrongState;
  }
  const int index = queue[next];
  TraceEntry& line = g_replay.lines[static_cast<size_t>(index)];
  if (hostCall) {
    // Every signal recorded before this call has been sent; one that cannot be is dropped,
    // never sent after the call it came before. A stop or a close also waits for the
    // callbacks to return, as a library's stop does.
    const bool stopping = std::strcmp(entry, "McStopAcq") == 0 || std::strcmp(entry, "McCloseDriver") == 0;
    const uint64_t start = NowUs();
    // Positions in `lines` give the order: a call at 6 waits for a signal at 4 but not for one at
    // 8.
    auto pending = [&] {
      return (g_replay.nextSignal < g_replay.signals.size() && g_replay.signals[g_replay.nextSignal] < index) ||
             (stopping && g_replay.callbacksRunning > 0 && GetCurrentThreadId() != g_replay.replayThreadId);
    };
    while (!g_replay.stop && pending() && NowUs() - start < kSignalWaitMs * 1000ull) {
      // Repeated in the loop because the replay thread may have ended for idleness in the
      // meantime.
      EnsureReplayThread();
      WaitChanged(50);
    }
    while (g_replay.nextSignal < g_replay.signals.size() && g_replay.signals[g_replay.nextSignal] < index) {
      const TraceEntry& dropped = g_replay.lines[static_cast<size_t>(g_replay.signals[g_replay.nextSignal++])];
      if (!g_replay.stop) ViolationAdd("replay: the signal of " + dropped.where + " was not sent before " + line.where);
    }
  }
  // Must come before Answer, since the comparison also records the address pairs Answer translates
  // with.
  if (!Matches(line, entry, args)) {
    Part("replay parts at " + line.where + ": the trace has " + line.text + " on thread " + std::to_string(line.thread) +
         ", the driver called " + live);
    JournalAdd(live + " -> " + std::to_string(kMcWrongState) + " (replay parted)");
    return kMcWrongState;
  }
  Answer(line, args);
  // Registered only if the recorded call succeeded. The key is the live channel, which
  // ReplayThread finds through LiveHandle; the other two arguments are the callback and its
  // context.
  if (std::strcmp(entry, "McRegisterCallback") == 0 && line.status == kMcOk) {
    const auto it = args.begin();
    g_replay.callbacks[it[0].value] = {reinterpret_cast<McCallback>(static_cast<uintptr_t>(it[1].value)), it[2].value};
  }
  ++next;
  line.consumed = true;
  // Starts the clock for the signals anchored to this call; the wake-up lets the replay thread
  // work out when they are due.
  line.consumedAtUs = NowUs();
  WakeAllConditionVariable(&g_replay.changed);
  // The journal gets the recorded text, not the live one, so its names and addresses are those of
  // the trace.
  JournalAdd(line.text);
  return line.status;
}
