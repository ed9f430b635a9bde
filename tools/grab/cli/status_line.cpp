#include "cli/status_line.h"

#include <cstdio>
#ifdef _WIN32
#include <io.h>
#define VQ_ISATTY _isatty
#define VQ_FILENO _fileno
#define VQ_WRITE _write
#else
#include <unistd.h>
#define VQ_ISATTY isatty
#define VQ_FILENO fileno
#define VQ_WRITE write
#endif

namespace {

// The whole text in one write. The C runtime writes an unbuffered stream, as stdout is on a
// console, a character at a time, and a console under Wine redraws itself after each of
// those writes: a line of 80 characters took 50 ms that way, 2.5 ms in one write.
void WriteOnce(const std::string& text) {
  std::fflush(stdout);
  const char* at = text.data();
  size_t left = text.size();
  while (left > 0) {
    const auto written = VQ_WRITE(VQ_FILENO(stdout), at, static_cast<unsigned>(left));
    if (written <= 0) return;  // a console that is gone: the line is lost, the run goes on
    at += written;
    left -= static_cast<size_t>(written);
  }
}

void Draw(StatusLine* line, const std::string& text) {
  const size_t pad = line->shownWidth > text.size() ? line->shownWidth - text.size() : 0;
  std::string out = "\r" + text + std::string(pad, ' ');
  if (line->capture != nullptr) {
    line->capture->append(out);
  } else {
    WriteOnce(out);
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
      WriteOnce("\n");
    }
  }
  line->shownWidth = 0;
}
