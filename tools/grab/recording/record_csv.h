// The CSV beside a recording: one line per frame the grab delivered, in frame order, with its
// time and where it went:
//   frame,host_us,grab_ms,file
//   0,20533,20.812,shots/frame-000000.png
//   1,41210,20.677,left out
// Lines come from the grab loop (frames left out) and the writers (frames written, or not
// written after a stop) in any order; each is written once every frame before it has its line.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "files/output_file.h"

struct FrameTimes {
  int64_t hostMicros = 0;  // when ReadFrame returned, from the start of the run
  double grabMs = 0;       // the Snapshot (or asynchronous grab) that brought it
};

class RecordCsv {
 public:
  bool Create(const std::string& path, std::string* error);
  // Frame `number`'s line; `file` is the picture or stack it went to, or "left out" / "not written".
  void Add(int64_t number, const FrameTimes& times, const std::string& file);
  // Writes what is left; false with the reason when any line could not be written.
  bool Close(std::string* error);

 private:
  void WriteReady();  // lock held

  std::mutex lock_;
  OutputFile file_;
  std::map<int64_t, std::string> waiting_;  // lines whose earlier frames have none yet
  int64_t next_ = 0;
  std::string error_;  // the first failure
};

// The CSV's name: the stack's with .csv for its extension, or the pattern's with the number
// and what follows it removed ("shots/frame-%06d.png" -> "shots/frame.csv"; "%d.png" -> "frames.csv").
std::string RecordCsvName(const std::string& prefix, const std::string& stackPath);
