// The board may share the lock type, but nothing else of the driver.
#include "sync/srw_lock.h"
#include "driver/driver_state.h"
