// tools/grab/README.md's tables of options and exit codes say what the program's own lists
// say, row for row and in order: a change to either list shows here until the README follows.
// Its layout table names the folders the sources are in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// Each folder of the tool's sources is in the layout table once, and the table names no other.
TEST(GrabReadme, LayoutTableNamesEveryFolderOfTheSources) {
  const std::string readme = Readme();
  ASSERT_FALSE(readme.empty()) << "cannot read " << VQ_GRAB_README;
  const std::string header = "| layer | folder | what it does |";
  const size_t at = readme.find("\n" + header + "\n");
  ASSERT_NE(at, std::string::npos) << "no layout table";
  std::istringstream lines(readme.substr(at + header.size() + 2));
  std::string line;
  std::getline(lines, line);  // |---|---|---|
  std::vector<std::string> listed;
  while (std::getline(lines, line) && !line.empty() && line[0] == '|') {
    const size_t open = line.find("| `");
    const size_t close = open == std::string::npos ? std::string::npos : line.find("/` |", open);
    if (close == std::string::npos) {
      ADD_FAILURE() << "a row without a folder: " << line;
      continue;
    }
    listed.push_back(line.substr(open + 3, close - open - 3));
  }
  std::vector<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VQ_GRAB_README).parent_path())) {
    if (entry.is_directory()) folders.push_back(entry.path().filename().string());
  }
  std::sort(listed.begin(), listed.end());
  std::sort(folders.begin(), folders.end());
  EXPECT_FALSE(folders.empty());
  EXPECT_EQ(listed, folders);
}

}  // namespace
