# The driver's sources, listed once for the DLL and for the native sanitizer build
# (tests/native). Portable sources make no Windows call and build for Linux too.
set(VQ_SRC_DIR ${CMAKE_CURRENT_LIST_DIR})

# The pixel kernels, the bottom layer: also built natively beside a peer library by bench/peers.
set(VQ_PIXEL_KERNEL_SOURCES
  pixels/pixel_kernels.cpp
  pixels/pixel_kernels_cpu.cpp
  pixels/pixel_kernels_ssse3.cpp
  pixels/pixel_kernels_avx2.cpp)
list(TRANSFORM VQ_PIXEL_KERNEL_SOURCES PREPEND ${VQ_SRC_DIR}/)

set(VQ_DRIVER_PORTABLE_SOURCES
  driver/text_copy.cpp
  log/log_format.cpp
  config/settings_format.cpp
  dialog/file_filter.cpp
  acquisition/copy_chunks.cpp)
list(TRANSFORM VQ_DRIVER_PORTABLE_SOURCES PREPEND ${VQ_SRC_DIR}/)
list(APPEND VQ_DRIVER_PORTABLE_SOURCES ${VQ_PIXEL_KERNEL_SOURCES})

set(VQ_DRIVER_WINDOWS_SOURCES
  driver/driver_state.cpp
  driver/dll_main.cpp
  driver/identity.cpp
  driver/module_file.cpp
  driver/process_exit.cpp
  driver/loader_lock.cpp
  acquisition/thread_geometry.cpp
  log/line_lock.cpp
  log/log.cpp
  config/settings.cpp
  acquisition/acquisition_state.cpp
  acquisition/vendor_binding.cpp
  acquisition/channel.cpp
  acquisition/grab.cpp
  acquisition/frame_read.cpp
  acquisition/parallel_copy.cpp
  dialog/config_dialog.cpp
  dialog/file_picker.cpp)
list(TRANSFORM VQ_DRIVER_WINDOWS_SOURCES PREPEND ${VQ_SRC_DIR}/)

# Only the two SIMD files use the wider instruction sets; the dispatcher calls them after CPUID.
function(vq_kernel_instruction_sets target)
  if(NOT MSVC)
    set_source_files_properties(${VQ_SRC_DIR}/pixels/pixel_kernels_ssse3.cpp
                                TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -mssse3)
    set_source_files_properties(${VQ_SRC_DIR}/pixels/pixel_kernels_avx2.cpp
                                TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -mavx2)
  endif()
endfunction()
