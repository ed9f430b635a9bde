/* A host that includes plain <windows.h>: no WIN32_LEAN_AND_MEAN, no NOMINMAX. */
#include <windows.h>

#include "vorquill_loader.h"

#define VQ_CELL CheckPlainWindows
#define VQ_CELL_NAME "plain <windows.h>"
#include "header_use.inc"
