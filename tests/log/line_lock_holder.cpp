// Another process that logs into the same file, for the log tests: takes the lock between
// processes of the log at LOG_PATH, says so, and keeps it until told to let go (or until it is
// ended or stopped from outside). Usage: line_lock_holder LOG_PATH READY GO (READY and GO name
// events). Exit code 0: it let go of its own hold; 1: its hold had been taken over meanwhile.
#include <windows.h>

#include "log/line_lock.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
  if (ready == nullptr || go == nullptr) return 3;
  LineLock lock;
  if (!lock.Open(argv[1])) return 4;
  const LineLock::Hold hold = lock.Take(1000);
  if (!hold.ordered) return 5;  // the test starts it on a free lock
  SetEvent(ready);
  WaitForSingleObject(go, INFINITE);
  const bool own = lock.Release(hold);
  lock.Close();
  return own ? 0 : 1;
}
