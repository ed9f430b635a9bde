// The image-reading library, to decode what vorquill-grab wrote: the board's own quiet include.
#pragma once

#include "stb_image_quiet.h"
