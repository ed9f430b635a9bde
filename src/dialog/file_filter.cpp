// The filter list of the open-file dialog.
#include "dialog/file_filter.h"

#include <cstring>
#include <string_view>

namespace {

struct FilterEntry {
  uint32_t bit;
  std::string_view text;  // "label|pattern|"
};

// The order of the list the user sees; the all-files entry deliberately precedes camera files.
constexpr FilterEntry kFilterEntries[] = {
    {kFilterBmp, "BMP Files (*.bmp)|*.bmp|"},
    {kFilterTiff, "TIFF Files (*.tif)|*.tif|"},
    {kFilterAvi, "AVI Files (*.avi)|*.avi|"},
    {kFilterData, "Data Files (*.dat)|*.dat|"},
    {kFilterBil, "BIL Files (*.bil)|*.bil|"},
    {kFilterText, "Text Files (*.txt)|*.txt|"},
    {kFilterAll, "ALL Files (*.*)|*.*|"},
    {kFilterCamera, "Camera Files (*.cam)|*.cam|"},
};

constexpr size_t AllEntriesLength() {
  size_t length = 0;
  for (const FilterEntry& entry : kFilterEntries) length += entry.text.size();
  return length;
}
static_assert(AllEntriesLength() <= kFileFilterTextMax, "every entry together must fit the text");

}  // namespace

void BuildFileFilter(char* out, uint32_t flags) {
  size_t length = 0;
  for (const FilterEntry& entry : kFilterEntries) {
    if ((flags & entry.bit) != 0) length += entry.text.size();
  }
  // The text's zero and one more: the list ends in two zero bytes even when it is empty.
  std::memset(out, 0, length + 2);
  char* next = out;
  for (const FilterEntry& entry : kFilterEntries) {
    if ((flags & entry.bit) == 0) continue;
    std::memcpy(next, entry.text.data(), entry.text.size());
    next += entry.text.size();
  }
  for (char* c = out; c != next; ++c) {
    if (*c == '|') *c = '\0';
  }
}
