/*
 * Turns a system failure code, or the most recent failure, into text for a message; on Windows the
 * composing functions both take SystemText's words and fall back to the bare number when there are
 * none.
 */
#include "files/system_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

#ifdef _WIN32

std::string SystemText(unsigned long code) {
  char text[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof text, nullptr);
  // Trims from the end, so "denied.\r\n" becomes "denied"; a failed lookup has length 0 and gives
  // "".
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.' ||
                        text[length - 1] == ' '))
    --length;
  return std::string(text, length);
}

std::string CodeWithSystemText(unsigned long code) {
  const std::string text = SystemText(code);
  return "error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}

std::string LastSystemError() {
  // Read first, since a later system call may overwrite it.
  const DWORD code = GetLastError();
  const std::string text = SystemText(code);
  if (text.empty()) return "error " + std::to_string(code);
  return text + " (error " + std::to_string(code) + ")";
}

#else

std::string LastSystemError() { return std::strerror(errno); }

#endif
