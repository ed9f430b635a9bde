// vorquill_loader.h against the real driver and against what is not the driver: every export
// lands in its own slot, and every failure is said in words a user can act on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_folder.h"
#include "vorquill_loader.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void CopyInto(const std::string& source, const std::string& target) {
  ASSERT_TRUE(CopyFileA(source.c_str(), target.c_str(), FALSE)) << source << " -> " << target;
}

TEST(Loader, ResolvesEveryExportIntoItsOwnSlot) {
  TempFolder folder;
  ASSERT_NO_FATAL_FAILURE(CopyInto(ExecutableFolder() + "Vorquill.dll", folder / "Vorquill.dll"));
  VqDriver driver;
  ASSERT_EQ(VqLoadDriver(&driver, (folder / "Vorquill.dll").c_str()), VQ_LOAD_OK) << driver.message;
  EXPECT_EQ(driver.missing_count, 0);
  EXPECT_EQ(driver.system_error, 0u);
  EXPECT_STREQ(driver.message, "");
  // Each slot holds the export of its own name, which is also the export of its ordinal.
  int slots = 0;
#define VQ_EXPECT_SLOT(name, type, ordinal)                                                              \
  ++slots;                                                                                               \
  EXPECT_STREQ(VqDriverExportName(ordinal), #name);                                                      \
  EXPECT_EQ(reinterpret_cast<void*>(driver.name), reinterpret_cast<void*>(GetProcAddress(driver.module, #name))) \
      << #name;                                                                                          \
  EXPECT_EQ(reinterpret_cast<void*>(driver.name),                                                        \
            reinterpret_cast<void*>(GetProcAddress(driver.module, MAKEINTRESOURCEA(ordinal))))           \
      << #name << " @" << ordinal;
  VQ_DRIVER_EXPORTS(VQ_EXPECT_SLOT)
#undef VQ_EXPECT_SLOT
  EXPECT_EQ(slots, VQ_DRIVER_EXPORT_COUNT);
  EXPECT_EQ(VqDriverExportName(0), nullptr);
  EXPECT_EQ(VqDriverExportName(VQ_DRIVER_EXPORT_COUNT + 1), nullptr);

  char name[32] = {};
  EXPECT_STREQ(driver.GetDriverName(name, sizeof name - 1), "Orvanel Vorquill Driver");
  VqUnloadDriver(&driver);
  EXPECT_EQ(driver.module, nullptr);
  EXPECT_EQ(driver.OpenDriver, nullptr);
  // The copy is no longer mapped into the process.
  EXPECT_EQ(GetModuleHandleA((folder / "Vorquill.dll").c_str()), nullptr);
}

// What is put into the folder under the name that is loaded.
enum class Content { kNothing, kText, kBoard, kPartialDriver };

struct RefusalCase {
  const char* name;
  const char* file;
  Content content;
  int result;
  DWORD systemError;
  int missingCount;
  std::vector<std::string> messages;  // each must appear in the message, as must the path
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LoaderRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LoaderRefusal, SaysWhyInWordsAndHoldsNothing) {
  const RefusalCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder / c.file;
  switch (c.content) {
    case Content::kNothing:
      break;
    case Content::kText:
      ASSERT_TRUE(WriteWholeFile(path, "not a program, only text\r\n"));
      break;
    case Content::kBoard:
      ASSERT_NO_FATAL_FAILURE(CopyInto(BoardFolder() + "multicam.dll", path));
      break;
    case Content::kPartialDriver:
      ASSERT_NO_FATAL_FAILURE(CopyInto(ExecutableFolder() + "partial_driver.dll", path));
      break;
  }
  VqDriver driver;
  EXPECT_EQ(VqLoadDriver(&driver, path.c_str()), c.result) << driver.message;
  EXPECT_EQ(driver.module, nullptr);
  EXPECT_EQ(driver.OpenDriver, nullptr);
  EXPECT_EQ(driver.system_error, c.systemError) << driver.message;
  EXPECT_EQ(driver.missing_count, c.missingCount) << driver.message;
  const std::string message = driver.message;
  EXPECT_TRUE(Contains(message, path)) << message;
  for (const std::string& part : c.messages) EXPECT_TRUE(Contains(message, part)) << part << "\n" << message;
  // The system's texts carry inserts such as "%1": none may reach the reader unfilled.
  EXPECT_FALSE(Contains(message, "%")) << message;
  // Where the system's text has a file insert, the file's name fills it.
  if (c.systemError == ERROR_BAD_EXE_FORMAT) {
    EXPECT_TRUE(Contains(message.substr(message.find("(error ")), c.file)) << message;
  }
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "a refused DLL stays loaded";
  VqUnloadDriver(&driver);  // harmless on a driver that is not loaded
  EXPECT_EQ(driver.module, nullptr);
}

const std::string kAllSixteen =
    "exports missing: ASyncAbort, ASyncCapture, ASyncStatus, CloseDriver, DeviceError, DeviceReady, DllMain, "
    "GetDeviceName, GetDriverName, GetDriverProvider, GetDriverVersion, GetFrameInfo, OpenDriver, ReadFrame, "
    "ShowConfigForm, Snapshot";

INSTANTIATE_TEST_SUITE_P(
    Refusals, LoaderRefusal,
    ::testing::Values(
        RefusalCase{"NoSuchFile", "Vorquill.dll", Content::kNothing, VQ_LOAD_NOT_LOADED, ERROR_MOD_NOT_FOUND, 0,
                    {"cannot load the driver ", " (error 126: "}},
        // The system's text for this error names the file through an insert.
        RefusalCase{"TextFileNamedAsTheDll", "notes.dll", Content::kText, VQ_LOAD_NOT_LOADED, ERROR_BAD_EXE_FORMAT, 0,
                    {"cannot load the driver ", " (error 193: "}},
        RefusalCase{"ADllWithNoneOfTheExports", "Vorquill.dll", Content::kBoard, VQ_LOAD_EXPORT_MISSING, 0, 16,
                    {" is not the driver: " + kAllSixteen}},
        RefusalCase{"ADllLackingOneExport", "Vorquill.dll", Content::kPartialDriver, VQ_LOAD_EXPORT_MISSING, 0, 1,
                    {" is not the driver: export missing: ReadFrame"}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
