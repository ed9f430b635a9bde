# Where the build finds the packages it compiles from source or includes, for the cross build
# and the native sanitizer build alike (Debian's locations by default).
set(VQ_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(VQ_STB_INCLUDE_DIR /usr/include/stb CACHE PATH "Folder of stb_image_write.h and stb_image.h (Debian's libstb-dev)")
