// The open-file dialog's filter list, built from flag combinations.
#include "dialog/file_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using FilterPairs = std::vector<std::pair<std::string, std::string>>;

struct FilterCase {
  const char* name;
  uint32_t flags;
  FilterPairs expected;  // label and pattern, in the order the user sees them
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// Reads the list as the open-file dialog does: zero-terminated strings up to an empty one.
// Returns the pairs and, in `bytes`, how far the list reaches including its final zero.
FilterPairs ParseFilterList(const char* list, size_t* bytes) {
  FilterPairs pairs;
  const char* p = list;
  while (*p != '\0') {
    std::string label = p;
    p += label.size() + 1;
    std::string pattern = p;
    p += pattern.size() + 1;
    pairs.emplace_back(std::move(label), std::move(pattern));
  }
  *bytes = static_cast<size_t>(p - list) + 1;
  return pairs;
}

const std::pair<std::string, std::string> kBmp{"BMP Files (*.bmp)", "*.bmp"};
const std::pair<std::string, std::string> kTiff{"TIFF Files (*.tif)", "*.tif"};
const std::pair<std::string, std::string> kAvi{"AVI Files (*.avi)", "*.avi"};
const std::pair<std::string, std::string> kData{"Data Files (*.dat)", "*.dat"};
const std::pair<std::string, std::string> kBil{"BIL Files (*.bil)", "*.bil"};
const std::pair<std::string, std::string> kText{"Text Files (*.txt)", "*.txt"};
const std::pair<std::string, std::string> kAll{"ALL Files (*.*)", "*.*"};
const std::pair<std::string, std::string> kCamera{"Camera Files (*.cam)", "*.cam"};

const FilterCase kFilterCases[] = {
    {"None", 0, {}},
    {"CameraOnly", 0x40, {kCamera}},
    {"BmpOnly", 0x01, {kBmp}},
    {"DataOnly", 0x08, {kData}},
    {"AllOnly", 0x80000000u, {kAll}},
    {"AllBeforeCamera", 0x80000040u, {kAll, kCamera}},
    {"DataBetweenAviAndBil", 0x04 | 0x08 | 0x10, {kAvi, kData, kBil}},
    {"TiffTextCamera", 0x02 | 0x20 | 0x40, {kTiff, kText, kCamera}},
    {"EveryBit", 0xFFFFFFFFu, {kBmp, kTiff, kAvi, kData, kBil, kText, kAll, kCamera}},
    {"UnknownBitsOnly", 0x7FFFFF00u, {}},
    {"UnknownBitsIgnored", 0x100 | 0x01, {kBmp}},
};

class FileFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterTest, ListsTheEntriesOfTheSetBitsInOrder) {
  const FilterCase& c = GetParam();
  char out[kFileFilterBytes + 16];
  std::memset(out, 0x7F, sizeof out);

  BuildFileFilter(out, c.flags);

  size_t bytes = 0;
  EXPECT_EQ(ParseFilterList(out, &bytes), c.expected);
  // Two zero bytes close the list: the last pattern's and the list's own.
  ASSERT_LT(bytes, sizeof out);
  EXPECT_EQ(out[bytes - 1], '\0');
  if (!c.expected.empty()) {
    EXPECT_EQ(out[bytes - 2], '\0');
  }
  // Nothing beyond the list's text length plus two bytes is touched.
  size_t textLength = 0;
  for (const auto& [label, pattern] : c.expected) textLength += label.size() + pattern.size() + 2;
  EXPECT_EQ(out[textLength], '\0');
  EXPECT_EQ(out[textLength + 1], '\0');
  EXPECT_LE(textLength + 2, static_cast<size_t>(kFileFilterBytes));
  for (size_t i = textLength + 2; i < sizeof out; ++i) {
    ASSERT_EQ(out[i], 0x7F) << "byte " << i << " written past the list";
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, FileFilterTest, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
