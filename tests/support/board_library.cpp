/*
 * Loads the simulated board's DLL and wraps its Sim* exports for tests. The constructor looks the
 * exports up once and then switches the journal on; later calls go through the stored pointers,
 * and one that stayed null gives -1, no lines or no action. Journal and violations arrive as one
 * text that Lines splits, and BoardReleased turns violations and counters into a single test
 * result.
 */
#include "board_library.h"

namespace {

// Reads a text export that returns its full length, retrying while the text grows.
std::vector<std::string> Lines(int32_t(__stdcall* get)(char*, int32_t)) {
  std::vector<std::string> lines;
  if (get == nullptr) return lines;
  std::string text;
  // The first call passes no buffer and only asks for the length. If that is 10, the buffer holds
  // 11 with the terminator; a second call returning 25 means the text grew, so the loop goes round
  // with room for 26. A return of 8 fits, and the text is cut to 8.
  for (int32_t length = get(nullptr, 0);;) {
    text.assign(static_cast<size_t>(length) + 1, '\0');
    const int32_t now = get(text.data(), length + 1);
    if (now <= length) {
      text.resize(static_cast<size_t>(now));
      break;
    }
    length = now;
  }
  size_t start = 0;
  // A newline ends a line, so "a\n\nb\n" gives "a", "" and "b" with no empty line after them, and
  // empty text gives no lines.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string DefaultBoardPath() { return BoardFolder() + "multicam.dll"; }
std::string MissingEntryBoardPath() { return ExecutableFolder() + "..\\sim-missing-entry\\multicam.dll"; }

BoardLibrary::BoardLibrary(const std::string& path) {
  module_ = LoadLibraryA(path.c_str());
  if (module_ == nullptr) return;
  reset_ = Entry<decltype(reset_)>("SimReset");
  setOption_ = Entry<decltype(setOption_)>("SimSetOption");
  setText_ = Entry<decltype(setText_)>("SimSetText");
  getJournal_ = Entry<decltype(getJournal_)>("SimGetJournal");
  clearJournal_ = Entry<decltype(clearJournal_)>("SimClearJournal");
  getCounter_ = Entry<decltype(getCounter_)>("SimGetCounter");
  getViolations_ = Entry<decltype(getViolations_)>("SimGetViolations");
  // loaded() tests reset_, so clearing it makes a DLL with one export missing count as not loaded,
  // while module_ stays set for the destructor to release.
  if (!setOption_ || !setText_ || !getJournal_ || !clearJournal_ || !getCounter_ || !getViolations_) reset_ = nullptr;
  TurnJournalOn();
}

// The board keeps no journal unless asked: the tests read it, so they ask.
void BoardLibrary::TurnJournalOn() const { SetOption("JournalLimit", kTestJournalLimit); }

BoardLibrary::~BoardLibrary() {
  if (module_ != nullptr) FreeLibrary(module_);
}

FARPROC BoardLibrary::Find(const char* name) const {
  return module_ == nullptr ? nullptr : GetProcAddress(module_, name);
}

void BoardLibrary::Reset() const {
  if (reset_) reset_();
  TurnJournalOn();
}

int BoardLibrary::SetOption(const std::string& name, int32_t value) const {
  return setOption_ ? setOption_(name.c_str(), value) : -1;
}

int BoardLibrary::SetText(const std::string& name, const std::string& text) const {
  return setText_ ? setText_(name.c_str(), text.c_str()) : -1;
}

std::vector<std::string> BoardLibrary::Journal() const { return Lines(getJournal_); }

void BoardLibrary::ClearJournal() const {
  if (clearJournal_) clearJournal_();
}

int BoardLibrary::Counter(const std::string& name) const { return getCounter_ ? getCounter_(name.c_str()) : -1; }

std::vector<std::string> BoardLibrary::Violations() const { return Lines(getViolations_); }

::testing::AssertionResult BoardReleased(const BoardLibrary& board) {
  const std::vector<std::string> violations = board.Violations();
  // Counter gives -1 when its export is missing, so a board that did not load fails here instead
  // of passing on an empty list.
  if (!violations.empty() || board.Counter("Violations") != 0) {
    return ::testing::AssertionFailure() << board.Counter("Violations") << " violations, first: "
                                         << (violations.empty() ? "?" : violations.front());
  }
  for (const char* counter : {"ObjectsAlive", "DriverOpen", "AcquisitionStarted", "CallbacksRunning"}) {
    if (board.Counter(counter) != 0) {
      return ::testing::AssertionFailure() << counter << " is " << board.Counter(counter);
    }
  }
  return ::testing::AssertionSuccess();
}
