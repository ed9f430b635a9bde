// The library frame as a host sees it: exports, entry routine, state queries.
#include <gtest/gtest.h>

#include "driver_library.h"

namespace {

using LibraryFrame = DriverTest;

TEST_F(LibraryFrame, EveryExportResolvesByNameAndOrdinalToTheSameAddress) {
  ASSERT_TRUE(driver_.loaded());
  for (const ExportOrdinal& e : kDriverExportOrdinals) {
    FARPROC byName = GetProcAddress(driver_.module(), e.name);
    FARPROC byOrdinal = GetProcAddress(driver_.module(), MAKEINTRESOURCEA(e.ordinal));
    EXPECT_NE(byName, nullptr) << e.name;
    EXPECT_EQ(byName, byOrdinal) << e.name << " @" << e.ordinal;
  }
}

TEST_F(LibraryFrame, NoDecoratedOrExtraExports) {
  // Ordinal 17 would be an export outside the contract.
  EXPECT_EQ(GetProcAddress(driver_.module(), MAKEINTRESOURCEA(17)), nullptr);
  EXPECT_EQ(GetProcAddress(driver_.module(), "DllMain@12"), nullptr);
  EXPECT_EQ(GetProcAddress(driver_.module(), "_DllMain@12"), nullptr);
}

TEST_F(LibraryFrame, StartsClosedWithNoError) {
  EXPECT_EQ(driver_->DeviceReady(), 0);
  EXPECT_EQ(driver_->DeviceError(), 0);
}

struct ReasonCase {
  DWORD reason;
  BOOL result;
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << "reason " << c.reason; }


class EntryRoutine : public DriverTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(EntryRoutine, AnswersEachReasonCode) {
  const ReasonCase& c = GetParam();
  EXPECT_EQ(driver_->DllMain(driver_.module(), c.reason, nullptr), c.result);
  // The driver keeps working after any reason code.
  EXPECT_EQ(driver_->DeviceReady(), 0);
  char name[8];
  EXPECT_EQ(std::string(driver_->GetDriverName(name, 7), 7), "Orvanel");
}

INSTANTIATE_TEST_SUITE_P(ReasonCodes, EntryRoutine,
                         ::testing::Values(ReasonCase{0, TRUE}, ReasonCase{1, TRUE},
                                           ReasonCase{2, TRUE}, ReasonCase{3, TRUE},
                                           ReasonCase{4, FALSE}, ReasonCase{5, FALSE},
                                           ReasonCase{0xFFFFFFFF, FALSE}));

}  // namespace
