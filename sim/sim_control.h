// Control of the simulated board, for tests: not part of the vendor interface. Exported
// undecorated with __stdcall; sim/README.md lists the option, text and counter names.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define SIM_API __stdcall
#else
#define SIM_API
#endif

extern "C" {
// Forgets every object, option, counter, the journal and the violations, and closes the
// driver side: a driver that still had the board open gets "not open" from then on.
void SIM_API SimReset(void);
// 0 when set; -1 for an unknown name, -2 for a value out of range. Among the options:
// "Continuous" 1 keeps a started sequence delivering until it is stopped, whatever 0x5C000 says.
int32_t SIM_API SimSetOption(const char* name, int32_t value);
// 0 when set; -1 for an unknown name, -2 for a null or too long text.
int32_t SIM_API SimSetText(const char* name, const char* text);
// The journal, lines joined by "\n". Writes at most capacity bytes, always terminated inside
// them (nothing when out is null or capacity is 0 or less); returns the length of the whole
// text without its terminator, so capacity result + 1 takes it all.
int32_t SIM_API SimGetJournal(char* out, int32_t capacity);
void SIM_API SimClearJournal(void);
// A counter's value, or -1 for an unknown name.
int32_t SIM_API SimGetCounter(const char* name);
// The violations, one per line, as SimGetJournal.
int32_t SIM_API SimGetViolations(char* out, int32_t capacity);

typedef void(SIM_API* SimResetFn)(void);
typedef int32_t(SIM_API* SimSetOptionFn)(const char* name, int32_t value);
typedef int32_t(SIM_API* SimSetTextFn)(const char* name, const char* text);
typedef int32_t(SIM_API* SimGetTextFn)(char* out, int32_t capacity);
typedef void(SIM_API* SimClearJournalFn)(void);
typedef int32_t(SIM_API* SimGetCounterFn)(const char* name);
}
