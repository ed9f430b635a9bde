// Identity queries through the real DLL: fixed texts, the version from the resource.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "driver_library.h"
#include "vorquill_version.h"

namespace {

// The longer provider cases below build their expected text from the same macro, so a changed
// macro would still satisfy them; this literal pins it at compile time.
static_assert(std::string_view(VQ_PROVIDER_TEXT) == "Quorvane", "the provider hosts were given");

struct IdentityCase {
  const char* query;
  int32_t length;
  std::string expected;  // exactly `length` bytes (none when length <= 0)
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.query << " length " << c.length; }


class IdentityQuery : public DriverTest, public ::testing::WithParamInterface<IdentityCase> {
 protected:
  // Any name other than the first two selects the version query, so the table has to spell the
  // names exactly.
  VqTextQueryFn Query(const std::string& name) const {
    if (name == "GetDriverName") return driver_->GetDriverName;
    if (name == "GetDriverProvider") return driver_->GetDriverProvider;
    return driver_->GetDriverVersion;
  }
};

TEST_P(IdentityQuery, CopiesWithFixedLength) {
  const IdentityCase& c = GetParam();
  char buffer[64];
  // The fill makes a byte written past the requested length visible; the buffer has to stay longer
  // than the largest length in the table, 30.
  memset(buffer, 'X', sizeof buffer);
  EXPECT_EQ(Query(c.query)(buffer, c.length), buffer);
  // A negative length must not reach the cast: -5 as size_t would be a huge count. With 0 the loop
  // below checks all 64 bytes.
  const size_t written = c.length > 0 ? static_cast<size_t>(c.length) : 0;
  EXPECT_EQ(std::string(buffer, written), c.expected);
  for (size_t i = written; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 'X') << "byte " << i;
}

// `length` must be at least text.size(), or the unsigned subtraction would wrap. The 23-character
// driver name padded to 30 gets 7 zero bytes.
std::string Padded(const std::string& text, size_t length) {
  return text + std::string(length - text.size(), '\0');
}

// A length that the text fills leaves no room for a terminator: 7 gives "Orvanel" and 23 the whole
// name, both without a zero byte. The version case of length 7 holds only while VQ_VERSION_TEXT
// has exactly seven characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, IdentityQuery,
    ::testing::Values(
        IdentityCase{"GetDriverName", 7, "Orvanel"},
        IdentityCase{"GetDriverName", 23, "Orvanel Vorquill Driver"},
        IdentityCase{"GetDriverName", 30, Padded("Orvanel Vorquill Driver", 30)},
        IdentityCase{"GetDriverName", 0, ""}, IdentityCase{"GetDriverName", -5, ""},
        IdentityCase{"GetDriverProvider", 20, Padded(VQ_PROVIDER_TEXT, 20)},
        IdentityCase{"GetDriverProvider", 1, "Q"}, IdentityCase{"GetDriverProvider", 0, ""},
        IdentityCase{"GetDriverVersion", 7, VQ_VERSION_TEXT},
        IdentityCase{"GetDriverVersion", 16, Padded(VQ_VERSION_TEXT, 16)},
        IdentityCase{"GetDriverVersion", 3, "V1."}, IdentityCase{"GetDriverVersion", -1, ""}));

TEST_F(IdentityQuery, NullBufferIsReturnedAsGiven) {
  EXPECT_EQ(driver_->GetDriverName(nullptr, 20), nullptr);
  EXPECT_EQ(driver_->GetDriverProvider(nullptr, 20), nullptr);
  EXPECT_EQ(driver_->GetDriverVersion(nullptr, 20), nullptr);
}

TEST(DriverVersion, ComesFromTheResource) {
  // The same code with another FileVersion in its resource answers that other text.
  TempFolder folder;
  CurrentDirectory cwd(folder.path());
  DriverLibrary other(folder, ExecutableFolder() + "..\\altversion\\Vorquill.dll");
  ASSERT_TRUE(other.loaded());
  char buffer[16] = {};
  other->GetDriverVersion(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, VQ_ALT_VERSION_TEXT);
}

TEST(DriverVersion, ResourceMatchesTheContract) {
  TempFolder folder;
  const std::string path = DefaultDriverPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  // VerQueryValueA hands out pointers into this block, so it must stay alive and unresized while
  // fixed, text and translation are in use.
  std::string info(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLength = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedLength));
  // Each DWORD carries two 16-bit parts, the more significant one in the high word: a version 1.2
  // would pack to 0x00010002.
  constexpr DWORD kVersionHigh = (VQ_VERSION_MAJOR << 16) | VQ_VERSION_MINOR;
  constexpr DWORD kVersionLow = VQ_VERSION_PATCH << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, kVersionHigh);
  EXPECT_EQ(fixed->dwFileVersionLS, kVersionLow);
  EXPECT_EQ(fixed->dwProductVersionMS, kVersionHigh);
  EXPECT_EQ(fixed->dwProductVersionLS, kVersionLow);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, 4u);
  EXPECT_EQ(fixed->dwFileType, 2u);

  const std::pair<const char*, const char*> strings[] = {
      {"CompanyName", VQ_PROVIDER_TEXT "."},       {"FileDescription", "Vorquill DLL"},
      {"FileVersion", VQ_VERSION_TEXT},     {"InternalName", "Vorquill"},
      {"LegalTrademarks", ""},              {"OriginalFileName", "Vorquill.DLL"},
      {"ProductName", "Vorquill DLL"},      {"ProductVersion", VQ_VERSION_TEXT},
  };
  for (const auto& [key, value] : strings) {
    // The eight hex digits are the two words checked at the end of this test, 0x0000 and 0x04B0,
    // in that order.
    const std::string query = std::string("\\StringFileInfo\\000004b0\\") + key;
    char* text = nullptr;
    UINT textLength = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&text),
                               &textLength))
        << key;
    EXPECT_STREQ(text, value) << key;
  }

  WORD* translation = nullptr;
  UINT translationLength = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &translationLength));
  // Four bytes are exactly one pair of WORDs; the assertion ends the test before translation[1]
  // could be read out of range.
  ASSERT_EQ(translationLength, 4u);
  EXPECT_EQ(translation[0], 0x0000);
  EXPECT_EQ(translation[1], 0x04B0);
}

}  // namespace
