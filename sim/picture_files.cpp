/*
 * Turns a picture source into a list of file paths and reads single files into memory.
 * ListPictures joins a relative source to its folder, then treats it as a pattern, a folder or one
 * file; the first two go through FindMatches, which filters by IsPictureName and sorts with
 * NameBefore. ReadPictureFile is independent of the listing and takes any path. Failures return
 * false with a text in *reason.
 */
#include "picture_files.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "camera_lookup.h"
#include "picture_source.h"

namespace {

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which a plain char holds for bytes from 0x80 up,
  // hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Name order: letters without regard to case, then as written, so the order never depends on
// what the file system lists first.
bool NameBefore(const std::string& a, const std::string& b) {
  // "a.png" comes before "B.png", and "A.png" before "a.png" when only case differs. Digits
  // compare as characters, so "10.png" comes before "2.png".
  const std::string la = Lower(a), lb = Lower(b);
  return la != lb ? la < lb : a < b;
}

bool HasWildcard(const std::string& part) { return part.find_first_of("*?") != std::string::npos; }

// The pictures among the entries matching `pattern`, found in `folder`.
bool FindMatches(const std::string& pattern, const std::string& folder, std::vector<std::string>* paths,
                 std::string* reason) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    // Read at once, before building the strings below can make calls that change it.
    const DWORD error = GetLastError();
    *reason = (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? "no pictures in " : "cannot find ") +
              Quoted(pattern);
    return false;
  }
  std::vector<std::string> names;
  // Stops as soon as one name more than kMaxPictures is held, which is enough to report the excess
  // without walking the rest of a huge folder.
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsPictureName(entry.cFileName)) {
      names.push_back(entry.cFileName);
    }
  } while (names.size() <= kMaxPictures && FindNextFileA(find, &entry));
  FindClose(find);
  // Entries did match, but they were folders or other kinds of file.
  if (names.empty()) {
    *reason = "no pictures in " + Quoted(pattern);
    return false;
  }
  if (names.size() > kMaxPictures) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of + here.
    *reason = "more than ";
    *reason += std::to_string(kMaxPictures);
    *reason += " pictures in " + Quoted(pattern);
    return false;
  }
  std::sort(names.begin(), names.end(), NameBefore);
  // The search returns bare names, so the folder, with its trailing separator, is put back in
  // front.
  for (const std::string& name : names) paths->push_back(folder + name);
  return true;
}

}  // namespace

bool IsPictureName(const std::string& name) {
  // Only the last dot counts: "a.png.txt" has the type ".txt" and is refused.
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string type = Lower(name.substr(dot));
  return type == ".png" || type == ".bmp" || type == ".pgm" || type == ".ppm" || type == ".pnm";
}

bool ListPictures(const std::string& source, const std::string& folder, std::vector<std::string>* paths,
                  std::string* reason) {
  const std::string path = IsRelative(source) ? folder + source : source;
  const size_t cut = path.find_last_of("\\/");
  // Keeps the separator: "shots\a*.png" gives "shots\", ready for a name to be appended. Without a
  // separator it stays empty.
  const std::string parent = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  // Tested before the attributes are asked for, because a pattern is not itself the name of an
  // existing file.
  if (HasWildcard(path.substr(cut == std::string::npos ? 0 : cut + 1))) {
    return FindMatches(path, parent, paths, reason);
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *reason = "cannot find " + Quoted(path);
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // path cannot be empty here, since the attribute query above would have failed, so back() is
    // valid.
    const std::string inside = path.back() == '\\' || path.back() == '/' ? path : path + "\\";
    if (!FindMatches(inside + "*", inside, paths, reason)) {
      *reason = "no pictures in " + Quoted(path);
      return false;
    }
    return true;
  }
  if (!IsPictureName(path)) {
    *reason = Quoted(path) + " is not a picture the board reads (" + kPictureTypes + ")";
    return false;
  }
  paths->push_back(path);
  return true;
}

bool ReadPictureFile(const std::string& path, int64_t limit, FileBytes* file, std::string* reason) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *reason = "cannot read " + Quoted(path);
    return false;
  }
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(handle, &size) != 0;
  // Checked before anything is allocated. ReadFile takes a 32-bit count, so the limit has to stay
  // below 4 GiB for the cast further down to keep the size.
  if (ok && size.QuadPart > limit) {
    CloseHandle(handle);
    *reason = "cannot read " + Quoted(path) + ": larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  if (ok) {
    file->size = static_cast<size_t>(size.QuadPart);
    file->data = AllocateHeapBytes(file->size);
    if (file->data == nullptr) {
      CloseHandle(handle);
      *reason = "cannot read " + Quoted(path) + ": no memory for its " + std::to_string(file->size) + " bytes";
      return false;
    }
    DWORD read = 0;
    // An empty file counts as read and still gets a non-null block from AllocateHeapBytes. A read
    // that succeeds but returns fewer bytes than the size is a failure.
    ok = file->size == 0 ||
         (ReadFile(handle, file->data.get(), static_cast<DWORD>(file->size), &read, nullptr) && read == file->size);
  }
  CloseHandle(handle);
  if (!ok) *reason = "cannot read " + Quoted(path);
  return ok;
}
