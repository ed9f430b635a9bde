// The library frame as a host sees it: exports, entry routine, state queries.
#include <gtest/gtest.h>

#include "dll_main_reasons.h"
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

class EntryRoutine : public DriverTest, public ::testing::WithParamInterface<ReasonCase> {};

// With no vendor library to be found the open fails: a last error of 1 to watch, and nothing of
// a board loaded. (The reliability suite calls it over an open channel and a failed channel.)
TEST_P(EntryRoutine, AnswersEachReasonCodeWithoutTheVendorLibrary) {
  const ReasonCase& c = GetParam();
  ASSERT_EQ(driver_->OpenDriver(), 1);
  ASSERT_EQ(driver_->DeviceError(), 1);
  EXPECT_EQ(driver_->DllMain(driver_.module(), c.reason, nullptr), c.result);
  EXPECT_EQ(driver_->DeviceError(), c.clearsError ? 0 : 1);
  // The driver keeps working after any reason code.
  EXPECT_EQ(driver_->DeviceReady(), 0);
  char name[8];
  EXPECT_EQ(std::string(driver_->GetDriverName(name, 7), 7), "Orvanel");
}

INSTANTIATE_TEST_SUITE_P(ReasonCodes, EntryRoutine, ::testing::ValuesIn(kReasonCases));

}  // namespace
