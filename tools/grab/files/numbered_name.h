// File names carrying a frame number: the --record pattern ("shots/frame-%06d.png") and the
// live window's saved pictures ("shot-000123.png" beside --out shot.png).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct NumberedName {
  std::string prefix;  // everything before the number, folder included ("%%" already made "%")
  std::string suffix;  // everything after it, extension included
  int32_t width = 0;   // the number is padded to at least this many characters
  bool zeroPad = false;
};

// Parses a pattern with exactly one "%d", "%Nd" or "%0Nd" (N from 1 to 9) in its file name and
// "%%" for a literal "%". Returns false with a one-line reason in `error`.
bool ParseNumberedName(std::string_view pattern, NumberedName* name, std::string* error);

// The name of frame `number` (from 0).
std::string NumberedPath(const NumberedName& name, int64_t number);

// The folder part of the name with its trailing separator; empty for the current folder.
std::string NumberedFolder(const NumberedName& name);

// "shot.png" -> "shot-NNNNNN.png" (`digits` digits, six by default); an empty name gives
// "frame-NNNNNN.png".
NumberedName NumberedBeside(const std::string& path, int32_t digits = 6);
