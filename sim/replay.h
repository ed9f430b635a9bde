// Replay: the board answers from a trace of a real vendor library (tools/trace) instead of
// simulating. Each call gets the status and values the trace recorded for it, in order, per
// thread; the signals come as they came, at the same times after the calls they followed; a
// call the trace does not have at that point is a violation naming the trace line where the
// driver and the trace part. Recorded addresses (buffers, the callback) are mapped to the
// driver's, recorded handles to handles of the board's own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// One argument of a live call, as the entry saw it.
struct ReplayArg {
  enum Kind {
    kHandle,       // an object handle
    kIdentifier,   // a parameter identifier or model, hexadecimal
    kInteger,      // signed decimal
    kUnsigned,     // unsigned decimal (contexts, time-outs)
    kText,         // a text given to the library
    kFloat,        // %g
    kPointer,      // an address, NULL when 0 (the reserved pointer, the callback)
    kAddress,      // an address given as a value (0x%08X)
    kAddressInteger,  // an address given as an integer (the buffer object's user value)
    kInstance,     // McSetParamInst's value: a handle on the attach slots, else an address
    kOutHandle,    // an object the call creates
    kOutInteger,   // an integer the call writes (a handle on the attach slots)
    kOutText,      // a text the call writes, at most `capacity` bytes
    kOutFloat,
    kOutAddress,
    kOutRecord,    // a signal record the call writes
  };
  Kind kind;
  uint32_t value = 0;
  const char* text = nullptr;
  double number = 0;
  void* out = nullptr;
  int32_t capacity = 0;
  bool attachSlot = false;  // kInstance and kOutInteger: the parameter is an attach slot
  bool channel = false;     // kOutHandle: a channel (else a buffer object)
};

// Starts replaying the traces named in `files` ("a.txt|b.txt": played one after another), or
// stops replaying when it is empty. False, with nothing changed, when a file cannot be read or
// holds a line that is not a trace line.
bool ReplayLoad(const std::string& files);
void ReplayStop();
bool ReplayActive();
// What went wrong loading, for the journal.
std::string ReplayLoadError();

// Answers one call from the trace; journals it.
int32_t ReplayCall(const char* entry, std::initializer_list<ReplayArg> args);
