// Recording reaching sideways into the live window, a folder of the same layer: reported too.
#include "live/live_view.h"
