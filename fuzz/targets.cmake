# The fuzz targets, one per parser of outside input, listed once for the libFuzzer build
# (fuzz/CMakeLists.txt, ./run fuzz) and the replay of their corpora in the native sanitizer
# build (tests/native, ./run test). Each target NAME has NAME_fuzz.cpp, a seed corpus in
# corpus/NAME, the inputs that once failed in regressions/NAME, and a limit on any single
# allocation (megabytes) that a run fails beyond.
set(VQ_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VQ_FUZZ_TARGETS camera_file picture settings log_line grab_options record_pattern)

set(VQ_FUZZ_camera_file_SOURCES ${VQ_ROOT}/sim/camera_file.cpp)
set(VQ_FUZZ_picture_SOURCES ${VQ_ROOT}/sim/picture_decode.cpp ${VQ_ROOT}/sim/picture_header.cpp
    ${VQ_ROOT}/sim/picture_convert.cpp)
set(VQ_FUZZ_settings_SOURCES ${VQ_ROOT}/src/config/settings_format.cpp)
set(VQ_FUZZ_log_line_SOURCES ${VQ_ROOT}/src/log/log_format.cpp)
# The options name picture types and display ranges: the whole of vorquill-grab's portable
# part (tools/grab/sources.cmake, included first).
set(VQ_FUZZ_grab_options_SOURCES ${VQ_GRAB_CORE_SOURCES})
set(VQ_FUZZ_record_pattern_SOURCES ${VQ_ROOT}/tools/grab/files/numbered_name.cpp)

# A picture may decode to the 256 MiB the board keeps of one, beside the library's own working
# buffer of at most that; the others allocate little.
set(VQ_FUZZ_picture_MALLOC_MB 272)
set(VQ_FUZZ_DEFAULT_MALLOC_MB 16)
set(VQ_FUZZ_MAX_LEN 65536)

set(VQ_FUZZ_INCLUDES ${VQ_ROOT}/sim ${VQ_ROOT}/src ${VQ_ROOT}/include ${VQ_ROOT}/tools/grab ${VQ_FUZZ_DIR})

# vq_fuzz_sources(NAME OUT): the target's own file and the sources it tests.
function(vq_fuzz_sources name out)
  set(${out} ${VQ_FUZZ_DIR}/${name}_fuzz.cpp ${VQ_FUZZ_${name}_SOURCES} PARENT_SCOPE)
endfunction()
