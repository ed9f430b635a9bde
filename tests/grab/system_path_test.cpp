// The paths vorquill-grab hands the wide file functions: as given while short, the long form of
// the full path once a plain path would pass MAX_PATH, which Windows takes only in that form.
#include "files/system_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(SystemPath, ShortPathsStayAsGiven) {
  EXPECT_EQ(SystemPathW("shots/f-1.png"), L"shots/f-1.png");
  EXPECT_EQ(SystemPathW("C:\\shots\\f-1.png"), L"C:\\shots\\f-1.png");
  EXPECT_EQ(SystemPathW(""), L"");
}

TEST(SystemPath, LongPathsTakeTheLongFormOfTheirFullPath) {
  const std::string deep = std::string(120, 'a') + "/" + std::string(120, 'b') + "/./f-1.png";
  EXPECT_EQ(SystemPathW("C:\\" + deep),
            L"\\\\?\\C:\\" + Wide(std::string(120, 'a') + "\\" + std::string(120, 'b') + "\\f-1.png"));
  EXPECT_EQ(SystemPathW("\\\\server\\share\\" + deep),
            L"\\\\?\\UNC\\server\\share\\" + Wide(std::string(120, 'a') + "\\" + std::string(120, 'b') + "\\f-1.png"));
  // A relative one, from the current folder.
  wchar_t current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  std::wstring folder = current;
  if (folder.back() != L'\\') folder += L'\\';
  EXPECT_EQ(SystemPathW(deep),
            L"\\\\?\\" + folder + Wide(std::string(120, 'a') + "\\" + std::string(120, 'b') + "\\f-1.png"));
  // Already in the long form: as it is.
  EXPECT_EQ(SystemPathW("\\\\?\\C:\\" + deep), L"\\\\?\\C:\\" + Wide(deep));
}

}  // namespace
