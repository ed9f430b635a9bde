/*
 * Encodes a picture in memory and touches the disk only if that worked.
 */
#include "temp_folder.h"
#include "test_pictures.h"

bool WriteTestPicture(const TestPicture& picture, const std::string& path) {
  std::string file;
  return EncodeTestPicture(picture, &file) && WriteWholeFile(path, file);
}
