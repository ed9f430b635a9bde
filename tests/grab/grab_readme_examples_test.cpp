// Every command line the READMEs show as an example of vorquill-grab (tools/grab/README.md's
// code blocks and the README's short tool section) is run here as a user runs it, in a folder
// laid out like the trial kit: the examples are read from the READMEs themselves, each must
// have its row below (how it ends: by itself, Esc in the window, Cancel in the dialog, or
// Ctrl+C) and every row must still be an example, so the two cannot drift apart.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "dialog_search.h"
#include "grab_checks.h"
#include "grab_process.h"
#include "live/live_view.h"
#include "live_window_checks.h"

namespace {

std::string ReadText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string unix;
  for (char c : text) {
    if (c != '\r') unix += c;
  }
  return unix;
}

std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The arguments of each example in the fenced blocks of `document`: lines that run the program
// ("wine vorquill-grab.exe ...", "$ wine vorquill-grab.exe ...", "vorquill-grab --..."),
// their comments ("# ...", "& rem ...") cut off. Synopses (with "[") are no examples.
std::set<std::string> Examples(const std::string& document) {
  std::set<std::string> examples;
  bool fenced = false;
  size_t at = 0;
  while (at < document.size()) {
    size_t end = document.find('\n', at);
    if (end == std::string::npos) end = document.size();
    std::string line = Trimmed(document.substr(at, end - at));
    at = end + 1;
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (!fenced) continue;
    if (line.rfind("$ ", 0) == 0) line = line.substr(2);
    for (const char* program : {"wine vorquill-grab.exe ", "vorquill-grab --"}) {
      const std::string lead = program;
      if (line.rfind(lead, 0) != 0 || line.find('[') != std::string::npos) continue;
      std::string arguments = line.substr(lead.back() == ' ' ? lead.size() : lead.size() - 2);
      for (const char* comment : {" #", " & rem"}) {
        const size_t cut = arguments.find(comment);
        if (cut != std::string::npos) arguments = arguments.substr(0, cut);
      }
      examples.insert(Trimmed(arguments));
    }
  }
  return examples;
}

enum class Ends { kByItself, kEscInTheWindow, kCancelInTheDialog, kCtrlC };

struct ExampleCase {
  const char* arguments;  // as the README shows them
  Ends ends;
  std::vector<DWORD> codes;         // the exit codes the README allows for it
  std::vector<const char*> output;  // each must appear
  std::vector<const char*> files;   // each must exist afterwards, in the run's folder
};

void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.arguments; }

// Frames left out (9) are what the README says a recording may do without --no-drop.
const std::vector<ExampleCase> kExamples = {
    {"--frames 30 --out frame.png", Ends::kByItself, {kExitSuccess}, {"frames delivered  30 of 30", "Saved     "},
     {"frame.png"}},
    {"--info", Ends::kByItself, {kExitSuccess}, {"Frame     128 x 96 pixels"}, {}},
    {"--live", Ends::kEscInTheWindow, {kExitSuccess}, {"Grabbing  until the window closes"}, {}},
    {"--live --async --out shot.png", Ends::kEscInTheWindow, {kExitSuccess}, {"one at a time", "Saved     "},
     {"shot.png"}},
    {"--frames 100 --record shots/frame-%06d.png", Ends::kByItself, {kExitSuccess, kExitFramesLeftOut},
     {"frames delivered  100 of 100", "frame times       shots/frame.csv"}, {"shots\\frame-000000.png", "shots\\frame.csv"}},
    {"--frames 600 --record runs/take.tif", Ends::kByItself, {kExitSuccess, kExitFramesLeftOut},
     {"frames delivered  600 of 600"}, {"runs\\take.tif", "runs\\take.csv"}},
    {"--frames 0 --record shots/frame-%06d.png", Ends::kCtrlC, {kExitStoppedByUser},
     {"stopped           by the user after ", " of unlimited frames", "(Ctrl+C)"}, {"shots\\frame-000000.png"}},
    {"--frames 3000 --stats -", Ends::kByItself, {kExitSuccess},
     {"seconds,frames,fps,mb_per_s,time_outs", "frames delivered  3000 of 3000"}, {}},
    {"--config", Ends::kCancelInTheDialog, {kExitSuccess}, {"Configuration: cancelled, nothing changed"}, {}},
};

TEST(GrabReadmeExamples, EveryExampleHasARowAndEveryRowIsAnExample) {
  const std::string tool = ReadText(VQ_GRAB_README);
  const std::string main = ReadText(VQ_MAIN_README);
  ASSERT_FALSE(tool.empty()) << VQ_GRAB_README;
  ASSERT_FALSE(main.empty()) << VQ_MAIN_README;
  std::set<std::string> examples = Examples(tool);
  const std::set<std::string> section = Examples(main);
  EXPECT_GE(section.size(), 8u) << "the README's tool section";
  examples.insert(section.begin(), section.end());
  std::set<std::string> rows;
  for (const ExampleCase& c : kExamples) rows.insert(c.arguments);
  for (const std::string& example : examples) EXPECT_EQ(rows.count(example), 1u) << "no row for: " << example;
  for (const std::string& row : rows) EXPECT_EQ(examples.count(row), 1u) << "no longer an example: " << row;
}

// Waits until the recording has a picture, then presses Ctrl+C on the program's own console
// (this process leaves its console for the program's and ignores the event itself).
void CtrlCWhenRecording(const TempFolder& folder, DWORD processId) {
  const DWORD start = GetTickCount();
  while (!FileExists(folder / "shots\\frame-000002.png") && GetTickCount() - start < 60000) Sleep(20);
  FreeConsole();
  ASSERT_TRUE(AttachConsole(processId)) << GetLastError();
  SetConsoleCtrlHandler(nullptr, TRUE);
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  FreeConsole();
}

class GrabReadmeExampleRun : public ::testing::TestWithParam<ExampleCase> {
 protected:
  TempFolder folder_;
};

TEST_P(GrabReadmeExampleRun, RunsAsTheReadmeSays) {
  const ExampleCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LayOutGrabFolder(folder_, DriverCopy::kReal, true));
  // The fast sample camera keeps the long examples short; the command lines are the README's.
  ASSERT_NO_FATAL_FAILURE(WriteDriverSettings(folder_, "Fast_2000fps.cam", false));
  bool ended = c.ends == Ends::kByItself;
  GrabUser user;
  DWORD flags = 0;
  switch (c.ends) {
    case Ends::kByItself:
      break;
    case Ends::kEscInTheWindow:
      user = [&](DWORD processId) {
        HWND window = WaitForProcessWindow(processId, kLiveWindowClass, kLiveTitlePrefix, 30000);
        if (window == nullptr) return;
        ended = WaitForFrames(window, 3);  // a frame for --out
        PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
      };
      break;
    case Ends::kCancelInTheDialog:
      user = [&](DWORD processId) {
        HWND dialog = WaitForProcessDialog(processId, "Frame Grabber Settings");
        if (dialog == nullptr) return;
        ended = true;
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      };
      break;
    case Ends::kCtrlC:
      user = [&](DWORD processId) {
        CtrlCWhenRecording(folder_, processId);
        ended = true;
      };
      flags = CREATE_NEW_CONSOLE;
      break;
  }
  const GrabRun run = RunGrab(folder_, c.arguments, user, 120000, flags);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_TRUE(ended) << "the window, the dialog or the recording never came";
  bool allowed = false;
  for (DWORD code : c.codes) allowed = allowed || run.exitCode == code;
  EXPECT_TRUE(allowed) << "exit code " << run.exitCode << "\n" << run.output;
  for (const char* part : c.output) EXPECT_TRUE(Contains(run.output, part)) << part << "\n" << run.output;
  for (const char* file : c.files) EXPECT_TRUE(FileExists(folder_ / file)) << file << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(Readme, GrabReadmeExampleRun, ::testing::ValuesIn(kExamples),
                         [](const ::testing::TestParamInfo<ExampleCase>& info) {
                           std::string name;
                           for (const char* p = info.param.arguments; *p != '\0'; ++p) {
                             const char c = *p;
                             if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                               name += c;
                             } else if (!name.empty() && name.back() != '_') {
                               name += '_';
                             }
                           }
                           while (!name.empty() && name.back() == '_') name.pop_back();
                           return name;
                         });

}  // namespace
