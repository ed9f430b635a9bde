// What the driver's log says about an open: the lines a user needs to see when the open failed,
// or when it succeeded although the board refused a step of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The log's lines that report a vendor call with a nonzero status, such as
// "Time  0.00 => McSetParamStr -4  NoSuch.cam", whole and in order; a line repeated by the
// open's retry (same text after the time) only once.
std::vector<std::string> RefusedSteps(std::string_view log);

// The value a refused step's line names after its status: "NoSuch.cam" for
// "Time  0.00 => McSetParamStr -4  NoSuch.cam"; empty when the line names none.
std::string RefusedValue(std::string_view line);

// Whether a log line is the open's step that hands the board the camera file
// ("Time  0.00 => McSetParamStr -4  NoSuch.cam").
bool IsCameraFileStep(std::string_view line);

// The lines that say why an open failed: the refused steps and the driver's own lines about a
// part that is missing ("Missing multicam.dll") or refused ("Frame Buffers Refused ..."), in
// order, each text once.
std::vector<std::string> OpenFailureReasons(std::string_view log);

// What the log of a whole run says about the board, read after CloseDriver.
struct RunLogFindings {
  int mixedReads = 0;         // "Read Mixed ..." lines: reads whose every copy saw the board refill
  bool stopRefused = false;   // the last close's McStopAcq failed: the board did not answer it
};
RunLogFindings ReadRunLog(std::string_view log);
