#include "cli/status_line.h"

#include <cstdio>
#ifdef _WIN32
#include <io.h>
#define VQ_ISATTY _isatty
#define VQ_FILENO _fileno
#else
#include <unistd.h>
#define VQ_ISATTY isatty
#define VQ_FILENO fileno
#endif

StatusLine StartStatusLine(bool quiet) {
  StatusLine line;
  line.enabled = !quiet && VQ_ISATTY(VQ_FILENO(stdout)) != 0;
  return line;
}

void ShowStatus(StatusLine* line, const std::string& text) {
  if (!line->enabled) return;
  const size_t pad = line->shownWidth > text.size() ? line->shownWidth - text.size() : 0;
  std::printf("\r%s%*s", text.c_str(), static_cast<int>(pad), "");
  std::fflush(stdout);
  line->shownWidth = text.size();
}

void EndStatusLine(StatusLine* line) {
  if (line->enabled && line->shownWidth > 0) {
    std::printf("\n");
    std::fflush(stdout);
  }
  line->shownWidth = 0;
}
