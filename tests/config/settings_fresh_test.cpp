// A process whose settings were never touched: the start values and the first save.
#include "config/settings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "driver_library.h"
#include "log/log.h"
#include "temp_folder.h"

namespace {

// The opening checks need a process in which nothing has yet loaded or saved settings, so this
// test gives a true result only where no earlier test touched these globals.
TEST(FreshInstall, FirstCloseWritesTheStartValues) {
  EXPECT_STREQ(g_cameraFile, "A202k_P48SC.cam");
  EXPECT_EQ(LoggingFlag(), 0);
  EXPECT_STREQ(g_settings.iniPath, "");

  TempFolder folder;
  const std::string dll = folder / "Vorquill.dll";
  ASSERT_TRUE(CopyFileA(DefaultDriverPath().c_str(), dll.c_str(), FALSE));
  HMODULE module = LoadLibraryA(dll.c_str());
  ASSERT_NE(module, nullptr);
  BuildSettingsPaths(module);
  LoadSettings();
  EXPECT_STREQ(g_cameraFile, "A202k_P48SC.cam");
  // The flag moved from 0 to 1 because the read found no Logging key; the save then writes it as
  // 1.000000.
  EXPECT_EQ(LoggingFlag(), 1);
  SaveSettings();
  EXPECT_EQ(ReadWholeFile(g_settings.iniPath),
            "[Settings]\r\nCamera File=A202k_P48SC.cam\r\nLogging=1.000000\r\n");
  SetLoggingFlag(0);
  FreeLibrary(module);
}

}  // namespace
