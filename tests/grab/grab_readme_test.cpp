// tools/grab/README.md's tables of options and exit codes say what the program's own lists
// say, row for row and in order: a change to either list shows here until the README follows.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/grab_options.h"

namespace {

using Row = std::pair<std::string, std::string>;

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The two-column table under the header line `header`, without its header and rule lines.
std::vector<Row> TableAfter(const std::string& document, const std::string& header) {
  std::vector<Row> rows;
  const size_t at = document.find("\n" + header + "\n");
  if (at == std::string::npos) return rows;
  std::istringstream lines(document.substr(at + header.size() + 2));
  std::string line;
  std::getline(lines, line);  // |---|---|
  while (std::getline(lines, line) && line.size() > 1 && line[0] == '|') {
    const size_t middle = line.find(" | ");
    if (middle == std::string::npos || line.size() < 2 || line.substr(line.size() - 2) != " |") break;
    rows.emplace_back(Trimmed(line.substr(1, middle - 1)), Trimmed(line.substr(middle + 3, line.size() - middle - 5)));
  }
  return rows;
}

std::string Readme() {
  std::ifstream in(VQ_GRAB_README, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string unix;
  for (char c : text) {
    if (c != '\r') unix += c;
  }
  return unix;
}

TEST(GrabReadme, OptionTableIsTheProgramsList) {
  const std::string readme = Readme();
  ASSERT_FALSE(readme.empty()) << "cannot read " << VQ_GRAB_README;
  std::vector<Row> expected;
  for (const OptionEntry& option : kOptionList) {
    const std::string name = std::string(option.name) + (*option.value ? std::string(" ") + option.value : "");
    expected.emplace_back("`" + name + "`", option.text);
  }
  EXPECT_EQ(TableAfter(readme, "| option | what it does |"), expected);
}

TEST(GrabReadme, ExitCodeTableIsTheProgramsList) {
  const std::string readme = Readme();
  ASSERT_FALSE(readme.empty()) << "cannot read " << VQ_GRAB_README;
  std::vector<Row> expected;
  for (const ExitCodeEntry& code : kExitCodeList) expected.emplace_back(std::to_string(code.code), code.text);
  EXPECT_EQ(TableAfter(readme, "| code | meaning |"), expected);
}

}  // namespace
