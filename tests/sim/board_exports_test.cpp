// Every vendor entry under its decorated name, in the board and in the variant that lacks
// one, and the control exports.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "board_library.h"

namespace {

// A row here is run through both tests below, so a new entry is checked in the board and in the
// variant by adding one line to kExports.
struct ExportCase {
  const char* name;
  bool inVariant;  // also exported by the board without _McStopAcq@0
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name in failures;
// without it the struct would be shown as raw bytes.
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

// The number after @ is the byte count of a __stdcall entry's arguments, so a changed signature
// changes the name: "_McCreate@8" takes 8 bytes. The Sim entries carry no such decoration.
constexpr ExportCase kExports[] = {
    {"_McOpenDriver@4", true},       {"_McCloseDriver@0", true},      {"_McCreate@8", true},
    {"_McCreateNm@8", true},         {"_McDelete@4", true},           {"_McStartAcq@0", true},
    {"_McStopAcq@0", false},         {"_McSetParamInt@12", true},     {"_McSetParamStr@12", true},
    {"_McSetParamInst@12", true},    {"_McGetParamInt@12", true},     {"_McGetParamStr@16", true},
    {"_McRegisterCallback@12", true}, {"_McSetParamNmInt@12", true},  {"_McSetParamNmStr@12", true},
    {"_McSetParamNmFloat@16", true}, {"_McSetParamNmInst@12", true},  {"_McGetParamNmInt@12", true},
    {"_McGetParamNmStr@16", true},   {"_McGetParamNmFloat@12", true}, {"_McGetParamNmInst@12", true},
    {"_McSetParamFloat@16", true},   {"_McGetParamFloat@12", true},   {"_McGetParamInst@12", true},
    {"_McWaitSignal@16", true},      {"_McGetSignalInfo@12", true},   {"SimReset", true},
    {"SimSetOption", true},          {"SimSetText", true},            {"SimGetJournal", true},
    {"SimClearJournal", true},       {"SimGetCounter", true},         {"SimGetViolations", true},
};

class BoardExport : public ::testing::TestWithParam<ExportCase> {};

TEST_P(BoardExport, ResolvesByExactName) {
  BoardLibrary board;
  ASSERT_TRUE(board.loaded());
  EXPECT_NE(board.Find(GetParam().name), nullptr);
  // No undecorated or half-decorated alias: a driver must use the exact name.
  const std::string name = GetParam().name;
  // For "_McCreate@8" the two aliases are "McCreate@8" and, with '@' at index 9 and so a length of
  // 8, "McCreate".
  if (name[0] == '_') {
    EXPECT_EQ(board.Find(name.substr(1).c_str()), nullptr);
    EXPECT_EQ(board.Find(name.substr(1, name.find('@') - 1).c_str()), nullptr);
  }
}

TEST_P(BoardExport, VariantLacksOnlyStopAcq) {
  HMODULE variant = LoadLibraryA(MissingEntryBoardPath().c_str());
  ASSERT_NE(variant, nullptr) << MissingEntryBoardPath();
  // Comparing two bools checks both directions: a row marked true must resolve and one marked
  // false must not. EXPECT rather than ASSERT lets FreeLibrary run after a mismatch.
  EXPECT_EQ(GetProcAddress(variant, GetParam().name) != nullptr, GetParam().inVariant);
  FreeLibrary(variant);
}

INSTANTIATE_TEST_SUITE_P(Names, BoardExport, ::testing::ValuesIn(kExports), [](const auto& info) {
  std::string name;
  // Test names may hold only letters, digits and underscores, so "_McCreate@8" becomes
  // "_McCreate_8". The cast keeps a negative char out of isalnum, where it would be undefined.
  for (const char* c = info.param.name; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
});

}  // namespace
