# Cross-build for 32-bit Windows with MinGW-w64 (posix thread model). Building needs no Wine;
# running the tests does (ctest runs every test executable under it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VQ_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VQ_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VQ_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VQ_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${VQ_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VQ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

find_program(VQ_WINE wine)
if(VQ_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VQ_WINE})
endif()
