/*
 * The one driver record, constant-initialized, so it is ready before DllMain writes to it.
 */
#include "driver/driver_state.h"

DriverState g_driver;
