/* A host that needs the multimedia header: its OpenDriver and CloseDriver are the ones in
   scope, and the driver's exports are reached through the loader. */
#include <windows.h>
#include <mmsystem.h>

#include "vorquill_loader.h"

/* Compiles only while the multimedia OpenDriver is the declared one. */
typedef char MultimediaOpenDriverInScope[sizeof(OpenDriver(NULL, NULL, 0)) == sizeof(HDRVR) ? 1 : -1];

#define VQ_CELL CheckWithMultimedia
#define VQ_CELL_NAME "<windows.h> with <mmsystem.h>"
#include "header_use.inc"
