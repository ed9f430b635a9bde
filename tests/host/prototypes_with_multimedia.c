/* Must not compile: prototypes asked for next to the multimedia header's own OpenDriver. The
   header has to stop it with its own message, not with the compiler's "conflicting types". */
#define VORQUILL_PROTOTYPES
#include <windows.h>

#include "vorquill.h"
