// The journal of vendor calls and the list of violations (the format is described in
// journal.cpp and sim/README.md).
#pragma once

#include <cstdint>
#include <string>

void JournalAdd(std::string line);
std::string JournalText();  // lines joined by "\n"
void JournalClear();
void JournalSetLimit(int32_t lines);
int32_t JournalLimit();

void ViolationAdd(std::string what);
std::string ViolationText();
int32_t ViolationCount();
void ViolationClear();

// Pieces of a journal line.
std::string JournalHex(int32_t identifier);   // 0x5C000
std::string JournalAddress(const void* address);  // NULL or 0x00A30000
std::string JournalAddress(uint32_t address);
std::string JournalQuote(const char* text);   // "quoted", or NULL
std::string JournalOut(const void* pointer, bool written, const std::string& value);  // &value, &?, NULL
