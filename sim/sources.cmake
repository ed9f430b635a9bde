# The simulated board's sources, listed once for the board and for the native sanitizer build
# (tests/native), which builds the portable camera file reader and picture decoding.
set(VQ_SIM_PORTABLE_SOURCES camera_file.cpp picture_convert.cpp picture_decode.cpp picture_header.cpp)
set(VQ_SIM_SOURCES
  ${VQ_SIM_PORTABLE_SOURCES}
  board_state.cpp
  camera_lookup.cpp
  channel_camera.cpp
  control.cpp
  entries.cpp
  frame_thread.cpp
  journal.cpp
  load_report.cpp
  cxx_runtime.cpp
  picture_files.cpp
  picture_source.cpp
  replay.cpp
  unsupported_entries.cpp)
list(TRANSFORM VQ_SIM_PORTABLE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM VQ_SIM_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
