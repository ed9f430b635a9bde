// Files a --record run would write that exist already: the numbered pictures of an earlier run
// under the same pattern (any number), or its stack and the stacks after it, and its CSV. A run
// refuses to start among them, so two runs never mix, unless told to remove them first.
#pragma once

#include <string>
#include <vector>

#include "files/numbered_name.h"

// The existing files, in name order; `stack` is the stack's first file (empty for pictures)
// and `csv` the CSV's name.
std::vector<std::string> FilesOfEarlierRun(const NumberedName& name, const std::string& stack, const std::string& csv);

// Removes `files`; false with the first that could not be removed.
bool RemoveFiles(const std::vector<std::string>& files, std::string* error);
