#include "acquisition/acquisition_state.h"

AcquisitionState g_acq;
