# vorquill-grab's portable part (arguments, pictures, summary, recording, the live view's
# pixels, figures, histogram and zoom), listed once for the program and for the native
# sanitizer build (tests/native).
set(VQ_GRAB_CORE_SOURCES
  cli/grab_options.cpp
  cli/status_line.cpp
  driver/camera_geometry.cpp
  driver/driver_settings.cpp
  driver/open_log.cpp
  files/numbered_name.cpp
  files/output_file.cpp
  files/reserved_names.cpp
  files/system_path.cpp
  files/system_error.cpp
  files/whole_file.cpp
  live/display_pixels.cpp
  live/frame_figures.cpp
  live/frame_slot.cpp
  live/histogram_panel.cpp
  live/view_transform.cpp
  pictures/image_writer.cpp
  pictures/png_grey16.cpp
  pictures/stb_write.cpp
  pictures/tiff_pages.cpp
  recording/earlier_run.cpp
  recording/frame_queue.cpp
  recording/record_csv.cpp
  recording/recorder.cpp
  recording/tiff_stack.cpp
  stats/grab_stats.cpp
  stats/recording_stats.cpp
  stats/second_stats.cpp)
list(TRANSFORM VQ_GRAB_CORE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
