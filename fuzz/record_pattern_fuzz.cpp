// vorquill-grab's numbered names: any --record pattern either parses into names that carry the
// number, or is refused with a reason; any --out name gives its numbered sibling.
#include <cstdlib>

#include "fuzz_input.h"
#include "files/numbered_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string pattern(reinterpret_cast<const char*>(data), size);
  NumberedName name;
  std::string error;
  if (ParseNumberedName(pattern, &name, &error)) {
    for (const int64_t number : {int64_t{0}, int64_t{7}, int64_t{123456789012}}) {
      const std::string path = NumberedPath(name, number);
      if (path.find(std::to_string(number)) == std::string::npos) std::abort();
    }
    (void)NumberedFolder(name);
  } else if (error.empty()) {
    std::abort();
  }
  const NumberedName beside = NumberedBeside(InputText(data, size));
  if (NumberedPath(beside, 42).find("000042") == std::string::npos) std::abort();
  return 0;
}
