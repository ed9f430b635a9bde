/*
 * Lays out a folder with the program, a driver DLL and, on request, the simulated board, then runs
 * a program there and gathers its output and exit code. Tests fill the folder with
 * LayOutGrabFolder and write the settings beside the driver before they call RunGrab, which hands
 * the work to RunProgram. One thread polls the output pipe, the child's exit and the time limit,
 * while an optional second thread plays the user. Setup failures are reported as fatal test
 * failures, but a failed start shows only in the returned GrabRun.
 */
#include "grab_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

void CopyInto(const std::string& source, const std::string& target) {
  ASSERT_TRUE(CopyFileA(source.c_str(), target.c_str(), FALSE)) << source << " -> " << target;
}

// `source` and everything in it (both with a trailing "\\") into a new folder `target`.
void CopyFolder(const std::string& source, const std::string& target) {
  // Creating a folder that already exists fails, so the target must be new at each level of the
  // recursion.
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr)) << target;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((source + "*").c_str(), &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE) << source;
  do {
    const std::string name = entry.cFileName;
    if (name == "." || name == "..") continue;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      CopyFolder(source + name + "\\", target + name + "\\");
    } else {
      CopyInto(source + name, target + name);
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
}

}  // namespace

void LayOutGrabFolder(const TempFolder& folder, DriverCopy driver, bool board) {
  CopyInto(ExecutableFolder() + "vorquill-grab.exe", folder / "vorquill-grab.exe");
  // With kNone neither line copies anything, and the folder has no Vorquill.dll.
  if (driver == DriverCopy::kReal) CopyInto(ExecutableFolder() + "Vorquill.dll", folder / "Vorquill.dll");
  if (driver == DriverCopy::kBoardAsDriver) CopyInto(BoardFolder() + "multicam.dll", folder / "Vorquill.dll");
  if (!board) return;
  CopyInto(BoardFolder() + "multicam.dll", folder / "multicam.dll");
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((BoardFolder() + "*.cam").c_str(), &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE) << "no sample cameras in " << BoardFolder();
  do {
    CopyInto(BoardFolder() + entry.cFileName, folder / entry.cFileName);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  CopyFolder(BoardFolder() + "pictures\\", folder / "pictures\\");
}

void WriteDriverSettings(const TempFolder& folder, const std::string& camera, bool logging) {
  // For camera "Shots.cam" without logging the text is the section line, "Camera File=Shots.cam"
  // and "Logging=0.000000", each ended by CR LF.
  std::string text = "[Settings]\r\n";
  if (!camera.empty()) text += "Camera File=" + camera + "\r\n";
  text += std::string("Logging=") + (logging ? "1.000000" : "0.000000") + "\r\n";
  ASSERT_TRUE(WriteWholeFile(folder / "VORQUILL.ini", text));
}

GrabRun RunGrab(const TempFolder& folder, const std::string& arguments, const GrabUser& user, DWORD limitMs,
                DWORD creationFlags) {
  return RunProgram(folder, "vorquill-grab.exe", arguments, user, limitMs, creationFlags);
}

GrabRun RunProgram(const TempFolder& folder, const std::string& program, const std::string& arguments,
                   const GrabUser& user, DWORD limitMs, DWORD creationFlags) {
  GrabRun run;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  // An early return leaves finished false and exitCode 0, which equals a normal exit code, so
  // callers check finished first.
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  // The pipe was made with both ends inheritable; the child needs only the write end.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  // The quotes keep a folder path with spaces in one piece as the program name.
  std::string commandLine = "\"";
  commandLine += folder / program;
  commandLine += "\" ";
  commandLine += arguments;
  const BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, creationFlags, nullptr,
                                      folder.path().c_str(), &startup, &process);
  CloseHandle(writeEnd);  // only the child writes now: the pipe ends when it exits
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!started) {
    CloseHandle(readEnd);
    return run;
  }

  std::thread userThread;
  if (user) userThread = std::thread(user, process.dwProcessId);
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD available = 0;
    // ReadFile on an empty pipe would block, and the exit and time checks below would not be
    // reached; so it is called only when bytes are waiting.
    if (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      char chunk[4096];
      DWORD got = 0;
      if (ReadFile(readEnd, chunk, available < sizeof chunk ? available : sizeof chunk, &got, nullptr)) {
        run.output.append(chunk, got);
      }
      continue;
    }
    // The 10 ms wait also paces the polling. Draining comes after the exit is seen, when the child
    // can write nothing more.
    if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
      // Drain what the child left without waiting for the pipe to close: a process the child
      // started (Wine's desktop process, when the child is the first to need one) may hold the
      // write end for as long as this process lives.
      char chunk[4096];
      DWORD available = 0;
      DWORD got = 0;
      while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
             ReadFile(readEnd, chunk, available < sizeof chunk ? available : sizeof chunk, &got, nullptr) &&
             got > 0) {
        run.output.append(chunk, got);
      }
      run.finished = true;
      break;
    }
    // The unsigned difference stays right when the tick count wraps to zero.
    if (GetTickCount() - start > limitMs) {
      TerminateProcess(process.hProcess, 255);
      WaitForSingleObject(process.hProcess, 5000);
      break;
    }
  }
  // The join waits for the user function to return, even after the child has ended. The process
  // handle is still open until then, so the id given to that function cannot pass to another
  // process.
  if (userThread.joinable()) userThread.join();
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(readEnd);
  return run;
}
