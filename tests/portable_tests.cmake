# Unit tests of the portable code, listed once: the cross build runs them under Wine, the native
# sanitizer build (tests/native) on Linux.
set(VQ_DRIVER_PORTABLE_TESTS
  driver/text_copy_test.cpp
  log/log_format_test.cpp
  config/settings_format_test.cpp
  dialog/file_filter_test.cpp
  acquisition/frame_geometry_test.cpp
  pixels/pixel_kernels_test.cpp
  acquisition/copy_chunks_test.cpp
  reliability/tick_wrap_test.cpp)
# vorquill-grab's picture writers, command line, summary figures, recording, the live view's
# pixels, figures, histogram and zoom, and the decoder they use.
set(VQ_GRAB_PORTABLE_TESTS
  grab/image_writer_test.cpp
  grab/grab_options_test.cpp
  grab/grab_stats_test.cpp
  grab/open_log_test.cpp
  grab/camera_geometry_test.cpp
  grab/numbered_name_test.cpp
  grab/display_pixels_test.cpp
  grab/frame_figures_test.cpp
  grab/histogram_panel_test.cpp
  grab/view_transform_test.cpp
  grab/frame_slot_test.cpp
  grab/recorder_test.cpp
  grab/whole_file_test.cpp
  grab/recording_stats_test.cpp
  grab/recording_files_test.cpp
  grab/driver_settings_test.cpp
  grab/tiff_stack_test.cpp
  grab/status_line_test.cpp)
set(VQ_GRAB_TEST_PORTABLE_SOURCES
  grab/decoded_picture.cpp
  grab/tiff_read.cpp
  grab/stb_read.cpp)
# The simulated board's test picture, camera file format and picture decoding, and the test
# pictures they are checked with.
set(VQ_SIM_PORTABLE_TESTS sim/pattern_test.cpp sim/picture_decode_test.cpp)
set(VQ_SIM_TEST_PORTABLE_SOURCES support/test_pictures.cpp)
foreach(list VQ_DRIVER_PORTABLE_TESTS VQ_GRAB_PORTABLE_TESTS VQ_GRAB_TEST_PORTABLE_SOURCES
             VQ_SIM_PORTABLE_TESTS VQ_SIM_TEST_PORTABLE_SOURCES)
  list(TRANSFORM ${list} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()
