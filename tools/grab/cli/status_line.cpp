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

namespace {

void Draw(StatusLine* line, const std::string& text) {
  const size_t pad = line->shownWidth > text.size() ? line->shownWidth - text.size() : 0;
  std::string out = "\r" + text + std::string(pad, ' ');
  if (line->capture != nullptr) {
    line->capture->append(out);
  } else {
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
  }
  line->shownWidth = text.size();
  line->shown = text;
  ++line->redraws;
}

}  // namespace

StatusLine StartStatusLine(bool quiet) {
  StatusLine line;
  line.enabled = !quiet && VQ_ISATTY(VQ_FILENO(stdout)) != 0;
  return line;
}

void ShowStatus(StatusLine* line, const std::string& text, double nowMs) {
  if (!line->enabled) return;
  line->pending = text;
  if (text == line->shown || nowMs - line->drawnAtMs < kStatusIntervalMs) return;
  line->drawnAtMs = nowMs;
  Draw(line, text);
}

void EndStatusLine(StatusLine* line) {
  if (line->enabled && !line->pending.empty() && line->pending != line->shown) Draw(line, line->pending);
  if (line->enabled && line->shownWidth > 0) {
    if (line->capture != nullptr) {
      line->capture->append("\n");
    } else {
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  line->shownWidth = 0;
}
