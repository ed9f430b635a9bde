// The pixel kernels reaching up into the log: the include the layer check must report.
#include "log/log.h"
