// vorquill-grab --check: a field report of an installation, one line per fact, each "ok",
// "warn" or "FAIL". It writes nothing itself: only the driver's own open and close write (the
// settings file its close saves, the log while logging is on).
#pragma once

#include <string>

struct CheckRequest {
  std::string dll;         // the driver; empty: Vorquill.dll beside vorquill-grab.exe, else the
                           // one in the host folder the installer recorded
  std::string hostFolder;  // the host program's folder; empty: the driver's folder
};

// Prints the report and returns 0 when nothing failed, else the exit code of the first failure.
int RunInstallationCheck(const CheckRequest& request);
