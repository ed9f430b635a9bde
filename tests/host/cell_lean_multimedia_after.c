/* A lean host that includes the multimedia header after the driver's. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "vorquill_loader.h"

#include <mmsystem.h>

typedef char MultimediaCloseDriverInScope[sizeof(CloseDriver(NULL, 0, 0)) == sizeof(LRESULT) ? 1 : -1];

#define VQ_CELL CheckLeanWithMultimediaAfter
#define VQ_CELL_NAME "lean <windows.h>, <mmsystem.h> after the driver's header"
#include "header_use.inc"
