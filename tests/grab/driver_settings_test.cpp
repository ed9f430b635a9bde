// Whether the driver logs, read as the driver reads it: the settings file beside the DLL,
// named after it in upper case, and its "Logging" number truncated toward zero.
#include "driver/driver_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(DriverSettings, FileIsBesideTheDllInUpperCase) {
  EXPECT_EQ(DriverSettingsPath("c:\\apps\\drivers\\vorquill.dll"), "C:\\APPS\\DRIVERS\\VORQUILL.ini");
  EXPECT_EQ(DriverSettingsPath("Z:\\tmp\\kit.v2\\Vorquill.dll"), "Z:\\TMP\\KIT.V2\\VORQUILL.ini");
  EXPECT_EQ(DriverSettingsPath("Z:\\Caf\xe9\\vorquill.dll"), "Z:\\CAF\xe9\\VORQUILL.ini") << "a to z only";
}

TEST(DriverSettings, LoggingIsTheNumberTruncatedTowardZero) {
  for (const char* on : {"1.000000", "1", "2.5", "  3", "-1", "1x"}) EXPECT_TRUE(LoggingValueIsOn(on)) << on;
  for (const char* off : {"0.000000", "0", "0.9", "-0.5", "off", "", "x1"}) EXPECT_FALSE(LoggingValueIsOn(off)) << off;
}

}  // namespace
