// A lower folder's view of a higher one, for the layer check to find.
#pragma once
#include "config/settings.h"
