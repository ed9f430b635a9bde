// vorquill-grab's exit codes: one per kind of failure, so scripts can tell them apart. The one
// list below makes the enum, the --help text and the README's table (a test compares them).
#pragma once

#include <cstddef>

// X(name, code, what it means): the text is the README's, Markdown backticks and all.
#define VQ_GRAB_EXIT_CODES(X)                                                                                        \
  X(kExitSuccess, 0,                                                                                                 \
    "success (also after `--help` and `--version`, and after OK with the settings saved or Cancel in `--config`)")   \
  X(kExitFailure, 1,                                                                                                 \
    "any other failure: the dialog cannot be created, OK in `--config` whose settings were not saved, no desktop "   \
    "for `--live` or `--config`, no memory for a frame, an unusable geometry")                                       \
  X(kExitBadArguments, 2,                                                                                            \
    "bad arguments (the message names the argument), a picture name Windows keeps for a device (`NUL.png`, "         \
    "`COM1.bmp`), a `:` that is not a drive's, or a folder or file name over 255 characters")                        \
  X(kExitDllNotLoaded, 3,                                                                                            \
    "the driver DLL cannot be loaded, with the system's reason (`cannot load the driver PATH (error 126: Module "    \
    "not found)`)")                                                                                                  \
  X(kExitExportMissing, 4, "the DLL loaded but lacks exports (`PATH is not the driver: exports missing: ...`)")     \
  X(kExitOpenFailed, 5,                                                                                              \
    "`OpenDriver` failed: its result and `DeviceError`, and the log's lines that say why (or that logging is "      \
    "off). When this process cannot load `multicam.dll`, it also says where Windows looked (the program's folder, "  \
    "the system folders, the current folder, `PATH`) and whether the driver's own folder is among them: with "       \
    "`--dll` in another folder it is not")                                                                           \
  X(kExitTimeOuts, 6,                                                                                                \
    "not every grab delivered a frame (time-outs, `N of M grabs delivered no frame`; the summary still prints and "  \
    "the last frame that arrived is saved), a read was left out (`N of M frames left out: which frame a read held "  \
    "could not be told`), or the board stopped answering (`the board stopped answering after frame N`)")             \
  X(kExitWriteFailed, 7,                                                                                             \
    "the picture cannot be written, or `--record` names a file of an earlier run and `--overwrite` is not given "    \
    "(known before grabbing: nothing is grabbed)")                                                                   \
  X(kExitRecordingStopped, 8,                                                                                        \
    "`--record` stopped: a picture could not be written (the system's reason: disk full, folder not writable); "     \
    "what was written before is complete")                                                                           \
  X(kExitFramesLeftOut, 9, "`--record` left frames out because the writers fell behind (listed in the summary)")    \
  X(kExitStepRefused, 10,                                                                                            \
    "the board refused a step of the open (a camera file it does not know or that does not exist; with logging "    \
    "off: a camera file not where the board looks, or stating another frame than the driver reports): nothing is "   \
    "grabbed, unless `--allow-refused` is given")                                                                    \
  X(kExitStoppedByUser, 11,                                                                                          \
    "stopped by the user with Ctrl+C, Ctrl+Break or the console window's close (also with `--frames 0`): the frames " \
    "grabbed until then are written, with the CSV and the summary (`stopped by the user after N of M frames`)")  \
  X(kExitBoardLibrary, 12,                                                                                           \
    "`--check`: a host in the host folder finds no `multicam.dll`, or the one it finds does not load")              \
  X(kExitSettingsFile, 13,                                                                                           \
    "`--check`: the driver's settings file cannot be read, or its close cannot write it")                           \
  X(kExitCameraFile, 14, "`--check`: the camera file is missing, cannot be read, or its name is empty or too long")

// The enum is unscoped with int beneath, so a code converts to the int a process returns without a
// cast, and the names are used bare wherever this header is included. Each value comes from its
// row, not from its place: rows can be moved without changing what a script sees, while
// renumbering one changes it. Two rows with the same number would still compile, since enumerators
// may share a value, so a new row needs a number not yet taken.
enum GrabExitCode : int {
// Keeps the name and the number and drops the text: the row of kExitTimeOuts becomes kExitTimeOuts
// = 6 and a comma. The comma left after the last row is allowed in an enum. A row's text has to
// stay one macro argument: string pieces side by side with no comma between them, though commas
// inside the quotes do no harm.
#define VQ_GRAB_EXIT_ENUM(name, code, text) name = code,
  VQ_GRAB_EXIT_CODES(VQ_GRAB_EXIT_ENUM)
#undef VQ_GRAB_EXIT_ENUM
};

// One row of the list as data, for code that walks the codes at run time, as GrabUsageText does.
// The macro below fills it with a brace pair in member order, so the two members cannot be swapped
// without changing the macro too.
struct ExitCodeEntry {
  // An int and not a GrabExitCode: the macro pastes the bare number, which C++ does not turn into
  // an enum value by itself.
  int code;
  // Points at a string literal, which lives as long as the program, so nobody frees it. The
  // backticks are still in it; GrabUsageText takes them out before printing.
  const char* text;
};

// Inline gives one array for the whole program, however many files include this header, and its
// length follows the list. The help prints the rows in this order, without sorting. It lines them
// up for numbers of one or two digits; 100 would push its first line one column to the right of
// the lines wrapped below it.
inline constexpr ExitCodeEntry kExitCodeList[] = {
#define VQ_GRAB_EXIT_ENTRY(name, code, text) {code, text},
    VQ_GRAB_EXIT_CODES(VQ_GRAB_EXIT_ENTRY)
#undef VQ_GRAB_EXIT_ENTRY
};
