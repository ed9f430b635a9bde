// One line of a trace, built in place without allocating: the same form as the simulated
// board's journal, so that a trace and a journal compare line for line:
//   <seconds>.<microseconds> <thread id> Entry(arguments) -> status
// Handles are named by kind and number ("channel#1", "buffer#2", "board"), identifiers in
// hexadecimal, integers and statuses in decimal, addresses as 0x%08X, texts quoted, out
// arguments as "&" and the value written ("&?" when the call failed).
#pragma once

#include <cstddef>
#include <cstdint>

class TraceLine {
 public:
  static constexpr size_t kCapacity = 2048;
  static constexpr size_t kLongestText = 1024;  // longer texts are cut, ending in "..."

  // Starts a line with its time and thread.
  void Begin(uint64_t micros, uint32_t thread);
  // Starts a note ("# text"): the trace's own remarks, never a call.
  void BeginNote(uint64_t micros, uint32_t thread);

  void Text(const char* text);          // as it is
  void Open(const char* entry);         // Entry(
  void Separator();                     // ", " between arguments
  void Decimal(int32_t value);
  void Unsigned(uint32_t value);
  void Hex(int32_t identifier);         // 0x5C000
  void Address(uint32_t address);       // 0x00A30000 (a value given as an address)
  void Pointer(const void* pointer);    // 0x00A30000, or NULL
  void Quoted(const char* text);        // "text" with \", \r, \n escaped; NULL for a null text
  void Float(double value);             // %g
  void Handle(const char* name);        // a handle's name as the caller gives it
  void OutMark(const void* pointer, bool written);  // "&" before the value, "&?" or NULL
  void Close(int32_t status);           // ) -> status
  void End();                           // CR LF

  const char* data() const { return text_; }
  size_t size() const { return size_; }
  bool OutWritten(const void* pointer, bool written) const { return pointer != nullptr && written; }

 private:
  void Put(char c);
  void Put(const char* text, size_t length);
  char text_[kCapacity];
  size_t size_ = 0;
};
