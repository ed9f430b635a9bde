# Compile and link settings shared by every target of the project.
add_library(vq_options INTERFACE)
if(MINGW)
  # SSE2 is the baseline; faster kernels are chosen at run time from CPUID.
  target_compile_options(vq_options INTERFACE -Wall -Wextra -msse2 -mfpmath=sse
                                              $<$<BOOL:${VQ_WERROR}>:-Werror>)
  # libgcc, libstdc++ and winpthread go inside each binary: a user drops one file beside the host.
  target_link_options(vq_options INTERFACE -static -static-libgcc -static-libstdc++)
elseif(MSVC)
  target_compile_options(vq_options INTERFACE /W4 $<$<BOOL:${VQ_WERROR}>:/WX>)
endif()
target_compile_definitions(vq_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
