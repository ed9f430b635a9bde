// Files written whole: the target holds either its old bytes or all the new ones, and folders
// for a recording are made and checked before the first frame.
#include "files/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace {

// Binary mode keeps zero bytes and line ends as they are on disk. A file that cannot be opened
// reads as an empty string, so comparing it with non-empty bytes fails.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The zero stands in the middle on purpose: a writer that took the data for a C string would stop
// after 3 of the 9 bytes.
const std::vector<uint8_t> kNew = {'n', 'e', 'w', 0, 'b', 'y', 't', 'e', 's'};

TEST(WholeFile, ReplacesAnExistingFileAndLeavesNoTemporaryName) {
  ScratchFolder folder;
  // The unnamed stream is destroyed at the end of the statement, so "old" is flushed and the file
  // closed before it is replaced.
  std::ofstream(folder / "a.png") << "old";
  std::string error;
  ASSERT_TRUE(WriteFileWhole(folder / "a.png", kNew, &error)) << error;
  EXPECT_EQ(ReadText(folder / "a.png"), std::string(kNew.begin(), kNew.end()));
  EXPECT_FALSE(std::filesystem::exists(folder / "a.png.part"));
}

TEST(WholeFile, AFailedWriteKeepsTheOldFile) {
  ScratchFolder folder;
  std::ofstream(folder / "a.png") << "old";
  std::filesystem::create_directory(folder / "a.png.part");  // the temporary name cannot be a file
  std::string error;
  EXPECT_FALSE(WriteFileWhole(folder / "a.png", kNew, &error));
  // The search would also match a message naming a.png.part, because the target's path is the
  // beginning of that one.
  EXPECT_NE(error.find("cannot create " + (folder / "a.png")), std::string::npos) << error;
  EXPECT_EQ(ReadText(folder / "a.png"), "old");
}

TEST(PrepareFolder, MakesEveryMissingFolderAndAcceptsAnExistingOne) {
  ScratchFolder folder;
  std::string error;
  ASSERT_TRUE(PrepareFolder(folder / "one/two/three/", &error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "one" / "two" / "three"));
  // Unlike the first call, this path has no trailing slash, and the folder already holds "three".
  ASSERT_TRUE(PrepareFolder(folder / "one/two", &error)) << error;
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "one" / "two" / "three")) << "the check leaves nothing behind";
  EXPECT_TRUE(PrepareFolder("", &error)) << "the current folder: " << error;
}

TEST(PrepareFolder, RefusesAFileWhereTheFolderShouldBe) {
  ScratchFolder folder;
  std::ofstream(folder / "taken") << "a file";
  std::string error;
  EXPECT_FALSE(PrepareFolder(folder / "taken", &error));
  EXPECT_NE(error.find("cannot write in the folder " + (folder / "taken")), std::string::npos) << error;
}

}  // namespace
