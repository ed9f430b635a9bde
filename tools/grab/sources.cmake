# vorquill-grab's portable part (arguments, pictures, summary, recording, the live view's
# pixels, figures, histogram and zoom), listed once for the program and for the native
# sanitizer build (tests/native).
set(VQ_GRAB_CORE_SOURCES
  display_pixels.cpp
  driver_settings.cpp
  earlier_run.cpp
  frame_figures.cpp
  frame_queue.cpp
  frame_slot.cpp
  grab_options.cpp
  grab_stats.cpp
  histogram_panel.cpp
  image_writer.cpp
  numbered_name.cpp
  open_log.cpp
  output_file.cpp
  png_grey16.cpp
  recorder.cpp
  record_csv.cpp
  recording_stats.cpp
  reserved_names.cpp
  second_stats.cpp
  stb_write.cpp
  tiff_pages.cpp
  tiff_stack.cpp
  view_transform.cpp
  whole_file.cpp)
list(TRANSFORM VQ_GRAB_CORE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
