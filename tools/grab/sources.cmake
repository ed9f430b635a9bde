# vorquill-grab's portable part (arguments, pictures, summary), listed once for the program and
# for the native sanitizer build (tests/native).
set(VQ_GRAB_CORE_SOURCES
  grab_options.cpp
  grab_stats.cpp
  image_writer.cpp
  open_log.cpp
  png_grey16.cpp
  stb_write.cpp)
list(TRANSFORM VQ_GRAB_CORE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
