// The driver's reading of its settings: the INI path built from any module path, and any
// stored "Logging" text turned into the flag.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "config/settings_format.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = InputText(data, size);
  static auto paths = std::make_unique<SettingsPaths>();
  if (MakeSettingsPaths(text.c_str(), paths.get())) {
    const size_t length = strlen(paths->iniPath);
    if (length < 4 || std::strcmp(paths->iniPath + length - 4, ".ini") != 0) std::abort();
    for (const char* piece : {paths->iniPath, paths->directoryPath, paths->baseName}) {
      for (const char* c = piece; *c != '\0'; ++c) {
        if (*c >= 'a' && *c <= 'z' && c < paths->iniPath + length - 4) std::abort();  // not upper-cased
      }
    }
  } else if (paths->iniPath[0] != '\0' || paths->directoryPath[0] != '\0' || paths->baseName[0] != '\0') {
    std::abort();
  }
  (void)SettingNumberToFlag(ParseSettingNumber(text.c_str()));
  return 0;
}
