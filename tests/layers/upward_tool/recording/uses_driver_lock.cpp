// The tool reaching into one of the driver's own folders, which it never includes.
#include "sync/srw_lock.h"
