// The one translation unit that holds the image-writing library's code.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_write.h"
