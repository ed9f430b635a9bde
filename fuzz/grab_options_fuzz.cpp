// vorquill-grab's command line: any arguments (one a line) either parse or give a reason.
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "cli/grab_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = InputLines(data, size);
  std::vector<const char*> argv{"vorquill-grab"};
  for (const std::string& line : lines) argv.push_back(line.c_str());
  GrabOptions options;
  std::string error;
  if (!ParseGrabOptions(static_cast<int>(argv.size()), argv.data(), &options, &error) && error.empty()) std::abort();
  return 0;
}
