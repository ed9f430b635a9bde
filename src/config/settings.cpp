#include "config/settings.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "config/settings_format.h"
#include "driver/driver_state.h"
#include "driver/module_file.h"
#include "log/log.h"

SettingsContext g_settings;
SettingsReadState g_settingsRead;
char g_cameraFile[kCameraFileSize] = "A202k_P48SC.cam";

namespace {

// Every value read from the file lands here; a text read hands it back. Driver lock, as every
// read is made under it.
char g_readBuffer[kSettingsReadBufferSize];
wchar_t g_wideReadBuffer[kSettingsReadBufferSize];


bool HavePath() { return g_settings.iniPath[0] != '\0'; }

// A text of the system's code page (section, key, value) or the INI path (UTF-8) in UTF-16,
// from the heap for the length of one profile call.
class Wide {
 public:
  static Wide Ansi(const char* text) { return Wide(text, CP_ACP); }
  static Wide Path() { return Wide(g_settings.iniPath, CP_UTF8); }
  // The path for the profile functions, which take no more than MAX_PATH on some systems (Wine
  // among them): a longer one is given with its folder's short name where it has one.
  static Wide ProfilePath() {
    Wide path = Path();
    if (path.text_ != nullptr && wcslen(path.text_) >= MAX_PATH) path.Shorten();
    return path;
  }
  ~Wide() { std::free(text_); }
  Wide(const Wide&) = delete;
  Wide& operator=(const Wide&) = delete;
  Wide(Wide&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
  const wchar_t* get() const { return text_; }

 private:
  Wide(const char* text, UINT codePage) {
    const int units = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (units <= 0) return;
    text_ = static_cast<wchar_t*>(std::malloc(static_cast<size_t>(units) * sizeof(wchar_t)));
    if (text_ != nullptr) MultiByteToWideChar(codePage, 0, text, -1, text_, units);
  }
  void Shorten() {
    wchar_t* name = wcsrchr(text_, L'\\');
    if (name == nullptr) return;
    *name = L'\0';
    wchar_t shortFolder[MAX_PATH];
    const DWORD length = GetShortPathNameW(text_, shortFolder, MAX_PATH);
    *name = L'\\';
    if (length == 0 || length + wcslen(name) >= MAX_PATH) return;
    wcscat(shortFolder, name);
    wcscpy(text_, shortFolder);  // shorter than what it replaces
  }

  wchar_t* text_ = nullptr;
};

// The file opened for one read: while no other program has it open for writing where that can
// be had, so that the read sees a whole version of the file and never one half written over
// (writers are waited for a little, pauses doubling up to 63 ms, 120 ms in all); a file a writer
// keeps open for longer is read beside it, as the profile functions would read it. A file that
// cannot be opened at all (another program holds it without sharing) is not taken for a missing
// one: `*error` says why. No file: an invalid handle and no error.
HANDLE OpenForReading(DWORD* error) {
  *error = 0;
  if (!HavePath()) return INVALID_HANDLE_VALUE;
  const Wide path = Wide::Path();
  if (path.get() == nullptr) return INVALID_HANDLE_VALUE;
  DWORD sharing = FILE_SHARE_READ | FILE_SHARE_DELETE;
  for (DWORD pause = 1;; pause = 2 * pause + 1) {
    HANDLE file = CreateFileW(path.get(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD failure = GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) return file;
    if (failure != ERROR_SHARING_VIOLATION || (sharing & FILE_SHARE_WRITE) != 0) {
      *error = failure;
      return file;
    }
    if (pause > 63) {
      sharing |= FILE_SHARE_WRITE;
    } else {
      Sleep(pause);
    }
  }
}

// What one read of the file found under each key: both keys of a snapshot come from the same
// contents of the file, so a value and the copy kept of it can never come from two versions.
struct SettingsSnapshot {
  StoredValue camera;
  StoredValue logging;
};

// `wide` as single-byte text of the system's code page into `value`, cut to fit as the profile
// functions cut a value.
void StoreWide(const wchar_t* wide, StoredValue* value) {
  value->present = true;
  const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, value->text, sizeof value->text,
                                        nullptr, nullptr);
  if (bytes == 0) {
    // Longer than the field: converted whole, then cut.
    const int whole = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    char* text = static_cast<char*>(whole > 0 ? std::malloc(static_cast<size_t>(whole)) : nullptr);
    value->text[0] = '\0';
    if (text == nullptr) return;
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, whole, nullptr, nullptr);
    std::memcpy(value->text, text, sizeof value->text - 1);
    value->text[sizeof value->text - 1] = '\0';
    std::free(text);
  }
}

// Blank characters the profile format trims around section names, keys and values.
bool Blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r'; }

// The file's text as UTF-16: with a byte-order mark as it says, otherwise in the system's code
// page, as the profile functions read it. Null when there is nothing or no memory.
wchar_t* FileTextWide(const char* bytes, DWORD size) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    const DWORD units = (size - 2) / 2;
    auto* text = static_cast<wchar_t*>(std::malloc((units + 1) * sizeof(wchar_t)));
    if (text == nullptr) return nullptr;
    std::memcpy(text, bytes + 2, units * sizeof(wchar_t));
    text[units] = L'\0';
    return text;
  }
  UINT codePage = CP_ACP;
  if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    codePage = CP_UTF8;
    bytes += 3;
    size -= 3;
  }
  const int units = size == 0 ? 0 : MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), nullptr, 0);
  auto* text = static_cast<wchar_t*>(std::malloc((static_cast<size_t>(units) + 1) * sizeof(wchar_t)));
  if (text == nullptr) return nullptr;
  if (units > 0) MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(size), text, units);
  text[units] = L'\0';
  return text;
}

// The whole file read through `file` from its start, in memory of malloc's (one byte more than
// it holds), or null when it could not be read; `*bytes` its size.
char* ReadFileBytes(HANDLE file, DWORD* bytes) {
  *bytes = 0;
  LARGE_INTEGER size{};
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !GetFileSizeEx(file, &size) || size.QuadPart > (1 << 24)) {
    return nullptr;
  }
  const auto wanted = static_cast<DWORD>(size.QuadPart);
  char* raw = static_cast<char*>(std::malloc(wanted + 1));
  if (raw == nullptr || !ReadFile(file, raw, wanted, bytes, nullptr)) {
    std::free(raw);
    *bytes = 0;
    return nullptr;
  }
  return raw;
}

// The section `section` of a file's text parsed as the profile functions parse it: names and
// keys in any case, blanks around them trimmed, the first section and the first of a repeated
// key counting, and a value in matching quotes losing them. Cuts `text` into pieces as it goes.
void ParseSnapshot(wchar_t* text, SettingsSnapshot* snapshot) {
  bool inSettings = false, settingsSeen = false;
  for (wchar_t* line = text; *line != L'\0';) {
    wchar_t* end = wcschr(line, L'\n');
    wchar_t* const next = end != nullptr ? end + 1 : line + wcslen(line);
    if (end == nullptr) end = line + wcslen(line);
    while (line < end && Blank(*line)) ++line;
    while (end > line && Blank(end[-1])) --end;
    *end = L'\0';
    if (*line == L'[') {
      wchar_t* close = wcschr(line, L']');
      if (close != nullptr) {
        wchar_t* name = line + 1;
        while (name < close && Blank(*name)) ++name;
        while (close > name && Blank(close[-1])) --close;
        *close = L'\0';
        inSettings = !settingsSeen && _wcsicmp(name, L"Settings") == 0;
        settingsSeen = settingsSeen || inSettings;
      }
    } else if (inSettings && *line != L';') {
      if (wchar_t* equals = wcschr(line, L'=')) {
        wchar_t* keyEnd = equals;
        while (keyEnd > line && Blank(keyEnd[-1])) --keyEnd;
        *keyEnd = L'\0';
        wchar_t* value = equals + 1;
        while (Blank(*value)) ++value;
        const size_t valueLength = wcslen(value);
        if (valueLength >= 2 && (value[0] == L'"' || value[0] == L'\'') &&
            value[valueLength - 1] == value[0]) {
          value[valueLength - 1] = L'\0';
          ++value;
        }
        StoredValue* target = _wcsicmp(line, L"Camera File") == 0 ? &snapshot->camera
                              : _wcsicmp(line, L"Logging") == 0   ? &snapshot->logging
                                                                  : nullptr;
        if (target != nullptr && !target->present) StoreWide(value, target);
      }
    }
    line = next;
  }
}

// One read of the whole file through `file`, and its section "Settings" parsed. The system's
// own profile reads cannot serve here: they keep a parsed copy for as long as the file's time
// stamp stays the same, and a rewrite by another program often keeps it.
// Returns the bytes read: 0 for an empty file.
DWORD ReadSnapshotOnce(HANDLE file, SettingsSnapshot* snapshot) {
  *snapshot = {};
  DWORD read = 0;
  char* raw = ReadFileBytes(file, &read);
  if (raw == nullptr) return 0;
  wchar_t* text = FileTextWide(raw, read);
  std::free(raw);
  if (text == nullptr) return read;
  ParseSnapshot(text, snapshot);
  std::free(text);
  return read;
}

// A snapshot of the file. Another program rewriting the file empties it first, so a read in
// between finds a file that exists and lacks a key: it is read again, after pauses that double
// (so that a writer rewriting at a steady pace cannot keep in step with them), before a key
// counts as missing: up to 63 ms (120 ms in all) for a file with text, up to 511 ms (about
// 1 s in all) for an empty one, which a writer descheduled in the middle of its rewrite leaves
// empty for longer. The file is let go between the reads. A file that does not exist is not
// read; one that cannot be opened leaves `*error` set.
void ReadSnapshot(SettingsSnapshot* snapshot, DWORD* error) {
  *snapshot = {};
  for (DWORD pause = 1;; pause = 2 * pause + 1) {
    DWORD failure = 0;
    HANDLE file = OpenForReading(&failure);
    if (pause == 1) *error = failure;
    if (file == INVALID_HANDLE_VALUE) return;
    const DWORD bytes = ReadSnapshotOnce(file, snapshot);
    CloseHandle(file);
    if (snapshot->camera.present && snapshot->logging.present) return;
    if (pause > (bytes == 0 ? 511u : 63u)) return;
    Sleep(pause);
  }
}

bool SameValue(const StoredValue& a, const StoredValue& b) {
  return a.present == b.present && std::strcmp(a.text, b.text) == 0;
}

// LoadSettings' reads, noting in g_settingsRead what could not be used and what the file held.
void ReadStoredSettings() {
  g_settingsRead = {};
  g_settingsRead.done = true;
  static SettingsSnapshot snapshot;  // static: two 4000-byte texts; under the driver lock
  ReadSnapshot(&snapshot, &g_settingsRead.unreadableError);
  // A missing key keeps the camera file; a value that would not fit the field is refused, and
  // the camera file keeps its value then too.
  if (snapshot.camera.present) {
    const size_t length = strlen(snapshot.camera.text);
    if (length < kCameraFileSize) {
      std::memcpy(g_cameraFile, snapshot.camera.text, length + 1);
    } else {
      g_settingsRead.refusedCameraLength = length;
    }
  }
  // A missing key turns logging on, as the profile default "1.00000" reads.
  char missingLogging[64];
  FormatSettingDefault(missingLogging, sizeof missingLogging, 1.0f);
  SetLoggingFlag(SettingNumberToFlag(
      ParseSettingNumber(snapshot.logging.present ? snapshot.logging.text : missingLogging)));
  g_settingsRead.storedCamera = snapshot.camera;
  g_settingsRead.storedLogging = snapshot.logging;
}

// How the file's text is encoded: as its byte-order mark says, otherwise the system's code page.
enum class TextKind { Ansi, Utf8, Utf16 };

TextKind KindOf(const char* bytes, DWORD size) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) return TextKind::Utf16;
  if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return TextKind::Utf8;
  return TextKind::Ansi;
}

// A save's hold on the file: open for reading and writing while no other program has it open
// for writing, and shared with readers alone, so that no other writer can start until the save
// has written the whole file and let go. Without it, another program's rewrite (emptied, then
// written) landing in a save left a file of both (a line of one ending in the other's tail). A
// writer holding the file is waited for a little, with pauses that double, up to 63 ms (120 ms
// in all); the file is made when there is none.
HANDLE HoldForWriting(DWORD* error) {
  *error = 0;
  const Wide path = Wide::ProfilePath();
  if (path.get() == nullptr) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return INVALID_HANDLE_VALUE;
  }
  for (DWORD pause = 1;; pause = 2 * pause + 1) {
    HANDLE file = CreateFileW(path.get(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD failure = GetLastError();
    if (failure != ERROR_SHARING_VIOLATION || pause > 63) {
      *error = failure != 0 ? failure : ERROR_WRITE_FAULT;
      return INVALID_HANDLE_VALUE;
    }
    Sleep(pause);
  }
}

bool IsLineEnd(wchar_t c) { return c == L'\r' || c == L'\n'; }

// A UTF-16 text in memory of malloc's, zero-terminated, that grows as it is edited (no
// std::wstring: its error path brings the exception runtime into the DLL, and with it a
// thread-local slot at every load). `failed` once memory ran out; the text is then left as it was.
struct WideText {
  wchar_t* data = nullptr;
  size_t length = 0;
  bool failed = false;

  explicit WideText(wchar_t* owned) : data(owned), length(owned != nullptr ? wcslen(owned) : 0) {}
  ~WideText() { std::free(data); }
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;

  // `count` units at `at` replaced by the `insertLength` units of `insert`.
  void Replace(size_t at, size_t count, const wchar_t* insert, size_t insertLength) {
    if (failed) return;
    const size_t newLength = length - count + insertLength;
    auto* grown = static_cast<wchar_t*>(std::malloc((newLength + 1) * sizeof(wchar_t)));
    if (grown == nullptr) {
      failed = true;
      return;
    }
    if (at > 0) std::memcpy(grown, data, at * sizeof(wchar_t));
    if (insertLength > 0) std::memcpy(grown + at, insert, insertLength * sizeof(wchar_t));
    if (length > at + count)
      std::memcpy(grown + at + insertLength, data + at + count, (length - at - count) * sizeof(wchar_t));
    grown[newLength] = L'\0';
    std::free(data);
    data = grown;
    length = newLength;
  }
};

// Whether the units [from, to) of `text` are `name`, in any case.
bool RangeIs(const wchar_t* text, size_t from, size_t to, const wchar_t* name) {
  const size_t length = wcslen(name);
  return to - from == length && _wcsnicmp(text + from, name, length) == 0;
}

// `key` set to `value` in the first section `section` of `text`, as the profile functions set
// it: the value of the first such key replaced, its name and every other line kept; a missing
// key added after the section's last line, a missing section added at the end.
void SetKey(WideText* text, const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  const size_t none = static_cast<size_t>(-1);
  bool inSection = false, sectionSeen = false;
  size_t insertAt = none;  // after the section's last line
  const wchar_t* t = text->data;
  for (size_t line = 0; line < text->length;) {
    size_t end = line;
    while (end < text->length && t[end] != L'\n') ++end;
    const size_t next = end < text->length ? end + 1 : end;
    size_t first = line, last = end;
    while (first < last && Blank(t[first])) ++first;
    while (last > first && Blank(t[last - 1])) --last;
    if (first < last && t[first] == L'[') {
      size_t close = first + 1;
      while (close < last && t[close] != L']') ++close;
      if (close < last) {
        if (inSection) break;  // the section has ended
        size_t nameStart = first + 1, nameEnd = close;
        while (nameStart < nameEnd && Blank(t[nameStart])) ++nameStart;
        while (nameEnd > nameStart && Blank(t[nameEnd - 1])) --nameEnd;
        inSection = !sectionSeen && RangeIs(t, nameStart, nameEnd, section);
        sectionSeen = sectionSeen || inSection;
        if (inSection) insertAt = next;
      }
    } else if (inSection && first < last) {
      insertAt = next;
      size_t equals = first;
      while (equals < last && t[equals] != L'=') ++equals;
      if (t[first] != L';' && equals < last) {
        size_t keyEnd = equals;
        while (keyEnd > first && Blank(t[keyEnd - 1])) --keyEnd;
        if (RangeIs(t, first, keyEnd, key)) {
          size_t valueEnd = end;
          while (valueEnd > equals + 1 && IsLineEnd(t[valueEnd - 1])) --valueEnd;
          text->Replace(equals + 1, valueEnd - (equals + 1), value, wcslen(value));
          return;
        }
      }
    }
    line = next;
  }
  const bool newSection = insertAt == none;
  if (newSection) insertAt = text->length;
  const bool newLine = insertAt > 0 && t[insertAt - 1] != L'\n';
  const size_t units = (newLine ? 2 : 0) + (newSection ? wcslen(section) + 4 : 0) + wcslen(key) + 1 +
                       wcslen(value) + 2;
  auto* added = static_cast<wchar_t*>(std::malloc((units + 1) * sizeof(wchar_t)));
  if (added == nullptr) {
    text->failed = true;
    return;
  }
  added[0] = L'\0';
  if (newLine) wcscat(added, L"\r\n");
  if (newSection) {
    wcscat(added, L"[");
    wcscat(added, section);
    wcscat(added, L"]\r\n");
  }
  wcscat(added, key);
  wcscat(added, L"=");
  wcscat(added, value);
  wcscat(added, L"\r\n");
  text->Replace(insertAt, 0, added, units);
  std::free(added);
}

// `text` written over the whole file through `file`, encoded as `kind`. 0 or the error.
DWORD WriteWholeText(HANDLE file, const WideText& text, TextKind kind) {
  const int units = static_cast<int>(text.length);
  size_t mark = 0, size = 0;
  UINT codePage = CP_ACP;
  if (kind == TextKind::Utf16) {
    mark = 2;
    size = text.length * sizeof(wchar_t);
  } else {
    if (kind == TextKind::Utf8) {
      mark = 3;
      codePage = CP_UTF8;
    }
    const int bytes = units == 0 ? 0 : WideCharToMultiByte(codePage, 0, text.data, units, nullptr, 0, nullptr, nullptr);
    if (units != 0 && bytes <= 0) return ERROR_NO_UNICODE_TRANSLATION;
    size = static_cast<size_t>(bytes);
  }
  char* bytes = static_cast<char*>(std::malloc(mark + size + 1));
  if (bytes == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  if (kind == TextKind::Utf16) {
    std::memcpy(bytes, "\xFF\xFE", 2);
    if (size > 0) std::memcpy(bytes + 2, text.data, size);
  } else {
    if (kind == TextKind::Utf8) std::memcpy(bytes, "\xEF\xBB\xBF", 3);
    if (size > 0) WideCharToMultiByte(codePage, 0, text.data, units, bytes + mark, static_cast<int>(size), nullptr, nullptr);
  }
  DWORD written = 0, error = 0;
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !WriteFile(file, bytes, static_cast<DWORD>(mark + size), &written, nullptr) ||
      written != mark + size || !SetEndOfFile(file)) {
    error = GetLastError();
    if (error == 0) error = ERROR_WRITE_FAULT;
  }
  std::free(bytes);
  return error;
}

// One key of a save: written when `write` is set, and then noted in `stored`.
struct KeyWrite {
  const char* key;
  const char* text;
  bool write;
  StoredValue* stored;
};

// A save of `count` keys of section `section`, made under one hold of the file: the file is read,
// `decide` is shown what it holds and may clear a key's `write`, and the keys left are written
// into that text, which goes back whole. 0 or the Windows error.
template <typename Decide>
DWORD SaveKeys(const char* section, KeyWrite* writes, int count, Decide decide) {
  if (!HavePath()) return ERROR_PATH_NOT_FOUND;
  DWORD error = 0;
  HANDLE file = HoldForWriting(&error);
  if (file == INVALID_HANDLE_VALUE) return error;
  DWORD size = 0;
  char* raw = ReadFileBytes(file, &size);  // a file that cannot be read is not written over
  if (raw == nullptr) error = ERROR_READ_FAULT;
  if (error == 0) {
    const TextKind kind = KindOf(raw, size);
    wchar_t* parsed = FileTextWide(raw, size);
    WideText text(FileTextWide(raw, size));
    if (parsed == nullptr || text.data == nullptr) {
      error = ERROR_NOT_ENOUGH_MEMORY;
    } else {
      static SettingsSnapshot now;  // static: two 4000-byte texts; under the driver lock
      now = {};
      ParseSnapshot(parsed, &now);
      decide(now);
      // The section's name, the keys and the values: single-byte text of the system's code page.
      const Wide wideSection = Wide::Ansi(section);
      bool any = false;
      for (int i = 0; i < count && wideSection.get() != nullptr; ++i) {
        if (!writes[i].write) continue;
        const Wide wideKey = Wide::Ansi(writes[i].key), wideValue = Wide::Ansi(writes[i].text);
        if (wideKey.get() == nullptr || wideValue.get() == nullptr) {
          text.failed = true;
          break;
        }
        SetKey(&text, wideSection.get(), wideKey.get(), wideValue.get());
        any = true;
      }
      if (wideSection.get() == nullptr || text.failed) {
        error = ERROR_NOT_ENOUGH_MEMORY;
      } else if (any) {
        error = WriteWholeText(file, text, kind);
      }
      if (error == 0) {
        for (int i = 0; i < count; ++i) {
          if (!writes[i].write || writes[i].stored == nullptr) continue;
          writes[i].stored->present = true;
          std::strncpy(writes[i].stored->text, writes[i].text, sizeof writes[i].stored->text - 1);
          writes[i].stored->text[sizeof writes[i].stored->text - 1] = '\0';
        }
      }
    }
    std::free(parsed);
  }
  std::free(raw);
  CloseHandle(file);
  return error;
}

// 0, or the Windows error of a write that failed.
DWORD WriteValue(const char* section, const char* key, const char* text) {
  KeyWrite write{key, text, true, nullptr};
  return SaveKeys(section, &write, 1, [](const SettingsSnapshot&) {});
}

}  // namespace

void BuildSettingsPaths(HMODULE module) {
  // Static: the module path and the record's three paths are long. BuildSettingsPaths runs
  // under the driver lock.
  static char modulePath[kPathBytes];
  static SettingsPaths paths;
  g_settings.iniPath[0] = '\0';
  const ModuleFile file(module);
  if (file.path() == nullptr || !WideToUtf8(file.path(), modulePath, sizeof modulePath)) return;
  if (!MakeSettingsPaths(modulePath, &paths)) return;
  static_assert(sizeof g_settings.iniPath == sizeof paths.iniPath);
  std::memcpy(g_settings.iniPath, paths.iniPath, sizeof paths.iniPath);
}

const char* ReadSettingText(const char* section, const char* key, const char* defaultText) {
  const auto useDefault = [defaultText] {
    strncpy(g_readBuffer, defaultText, sizeof g_readBuffer - 1);
    g_readBuffer[sizeof g_readBuffer - 1] = '\0';
    return g_readBuffer;
  };
  // Without a path the profile functions would fall back to a file in the Windows folder.
  if (!HavePath()) return useDefault();
  const Wide path = Wide::ProfilePath(), wideSection = Wide::Ansi(section), wideKey = Wide::Ansi(key),
             wideDefault = Wide::Ansi(defaultText);
  if (path.get() == nullptr || wideSection.get() == nullptr || wideKey.get() == nullptr ||
      wideDefault.get() == nullptr)
    return useDefault();
  GetPrivateProfileStringW(wideSection.get(), wideKey.get(), wideDefault.get(), g_wideReadBuffer,
                           kSettingsReadBufferSize, path.get());
  // The values are single-byte text of the system's code page, as the file holds them; a value
  // that takes more bytes than the buffer holds is cut, as the profile functions cut it.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, g_wideReadBuffer, -1, nullptr, 0, nullptr, nullptr);
  if (bytes > 0 && static_cast<size_t>(bytes) <= sizeof g_readBuffer) {
    WideCharToMultiByte(CP_ACP, 0, g_wideReadBuffer, -1, g_readBuffer, sizeof g_readBuffer, nullptr, nullptr);
  } else if (char* whole = static_cast<char*>(bytes > 0 ? std::malloc(static_cast<size_t>(bytes)) : nullptr)) {
    WideCharToMultiByte(CP_ACP, 0, g_wideReadBuffer, -1, whole, bytes, nullptr, nullptr);
    std::memcpy(g_readBuffer, whole, sizeof g_readBuffer - 1);
    g_readBuffer[sizeof g_readBuffer - 1] = '\0';
    std::free(whole);
  } else {
    g_readBuffer[0] = '\0';
  }
  return g_readBuffer;
}

double ReadSettingNumber(const char* section, const char* key, float defaultValue) {
  char defaultText[64];
  FormatSettingDefault(defaultText, sizeof defaultText, defaultValue);
  return ParseSettingNumber(ReadSettingText(section, key, defaultText));
}

bool WriteSettingText(const char* section, const char* key, const char* text) {
  return WriteValue(section, key, text) == 0;
}

bool WriteSettingNumber(const char* section, const char* key, float value) {
  char text[64];
  FormatSettingNumber(text, sizeof text, value);
  return WriteSettingText(section, key, text);
}

void LoadSettings() {
  ReadStoredSettings();
  // Says why the driver runs on other values than the file holds, which stay there untouched.
  if (g_settingsRead.unreadableError != 0) {
    LogMessage("Settings Not Read  %i  %s", static_cast<int32_t>(g_settingsRead.unreadableError),
               g_settings.iniPath);
  } else if (g_settingsRead.refusedCameraLength != 0) {
    LogMessage("Camera File Too Long  %s", ReadSettingText("Settings", "Camera File", ""));
  }
}

void ReadSettingsOnce() {
  if (g_settingsRead.done) return;
  if (!HavePath() && g_driver.module != nullptr) BuildSettingsPaths(g_driver.module);
  ReadStoredSettings();
}

void SaveSettings() {
  if (!HavePath() && g_driver.module != nullptr) BuildSettingsPaths(g_driver.module);
  // Values the last read could not use were never the user's to lose: nothing of a file that
  // could not be read is written, and a refused camera file stays as written.
  if (g_settingsRead.unreadableError != 0 || !HavePath()) return;
  char logging[64];
  FormatSettingNumber(logging, sizeof logging, static_cast<float>(LoggingFlag()));
  KeyWrite writes[] = {
      {"Camera File", g_cameraFile, g_settingsRead.refusedCameraLength == 0, &g_settingsRead.storedCamera},
      {"Logging", logging, true, &g_settingsRead.storedLogging},
  };
  // Read, compared and written under one hold of the file, so that no other writer's rewrite
  // can come between what the comparison saw and what is written.
  const DWORD error = SaveKeys("Settings", writes, 2, [&writes](const SettingsSnapshot& now) {
    if (g_settingsRead.chosen) return;
    // A close keeps what another process or the user wrote since this process read the file.
    writes[0].write = writes[0].write && SameValue(now.camera, g_settingsRead.storedCamera);
    writes[1].write = SameValue(now.logging, g_settingsRead.storedLogging);
  });
  if (error == 0) {
    g_settingsRead.chosen = false;
  } else {
    // The values stay in use until the next open reads the file again; each save until then
    // tries once more. Say so, with the reason.
    LogMessage("Settings Not Saved  %i  %s", static_cast<int32_t>(error), g_settings.iniPath);
  }
}

void AdoptSettingsInMemory() {
  g_settingsRead.unreadableError = 0;
  g_settingsRead.refusedCameraLength = 0;
  g_settingsRead.chosen = true;
}

bool SetCameraFile(const char* text) {
  LogLine(text);
  const size_t length = strlen(text);
  if (length >= kCameraFileSize) return false;
  std::memcpy(g_cameraFile, text, length + 1);
  return true;
}
