# Runs CPack as `./run package` does, into a folder of its own, then unpacks the zips into one
# folder, as a user who downloads them all does, and checks what lands where: each zip in a folder of
# its own holding exactly its files, never the simulated board beside the driver package's DLL,
# every file a README points to present beside it (the trial kit with the pictures two of its
# cameras play), and the trial kit grabbing a frame as
# unpacked (under RUNNER, the Wine wrapper, when given).
foreach(var CPACK CONFIG OUT VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pass -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} -G ZIP --config ${CONFIG} -B ${OUT}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}):\n${output}")
endif()

set(driver Vorquill-${VERSION}-win32)
set(trial Vorquill-${VERSION}-win32-trial)
set(trace Vorquill-Trace-${VERSION})
file(GLOB zips RELATIVE ${OUT} ${OUT}/*.zip)
list(SORT zips)
if(NOT zips STREQUAL "${driver}-trial.zip;${driver}.zip;${trace}.zip")
  message(FATAL_ERROR "expected ${driver}.zip, ${trial}.zip and ${trace}.zip, got: ${zips}")
endif()

set(unpacked ${OUT}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
foreach(zip ${zips})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${OUT}/${zip} WORKING_DIRECTORY ${unpacked}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${zip}")
  endif()
endforeach()

file(GLOB top RELATIVE ${unpacked} ${unpacked}/*)
list(SORT top)
if(NOT top STREQUAL "${driver};${trial};${trace}")
  message(FATAL_ERROR "the zips must unpack into ${driver}/, ${trial}/ and ${trace}/, not: ${top}")
endif()
if(EXISTS ${unpacked}/${driver}/multicam.dll)
  message(FATAL_ERROR "the simulated board landed beside the driver package's Vorquill.dll")
endif()

# Exactly these files, nothing more and nothing less.
function(expect_files folder)
  file(GLOB_RECURSE found RELATIVE ${unpacked}/${folder} ${unpacked}/${folder}/*)
  set(expected ${ARGN})
  list(SORT found)
  list(SORT expected)
  if(NOT found STREQUAL expected)
    set(extra ${found})
    list(REMOVE_ITEM extra ${expected})
    set(lacking ${expected})
    list(REMOVE_ITEM lacking ${found})
    message(SEND_ERROR "${folder}: extra files: [${extra}], missing files: [${lacking}]")
  endif()
endfunction()

expect_files(${driver} Vorquill.dll include/vorquill.h include/vorquill_loader.h README.md config-dialog.png LICENSE)
set(cameras A202k_P48SC.cam Fast_2000fps.cam Large_Rgb24_2048x1088.cam Large_Rgb24_4096x3000.cam
            Mono16_640x480.cam Mono8_640x480.cam
            Rgb24_640x480.cam Rgb32_640x480.cam Slow_2fps.cam Pictures_Label_Rgb24.cam Pictures_Slide_Mono16.cam)
set(pictures)
foreach(n 0 1 2 3 4 5 6 7)
  list(APPEND pictures pictures/label/label_0${n}.png)
endforeach()
foreach(n 0 1 2 3 4 5)
  list(APPEND pictures pictures/slide/slide_0${n}.png)
endforeach()
expect_files(${trial} vorquill-grab.exe Vorquill.dll multicam.dll ${cameras} ${pictures} README.md grabbed-frame.png
             config-dialog.png LICENSE)

# The tracer alone: never the board, never the driver.
expect_files(${trace} multicam.dll README.md LICENSE)
file(SHA256 ${unpacked}/${trace}/multicam.dll trace_dll)
file(SHA256 ${unpacked}/${trial}/multicam.dll board_dll)
if(trace_dll STREQUAL board_dll)
  message(SEND_ERROR "the trace kit carries the simulated board, not the tracer")
endif()

file(SHA256 ${unpacked}/${driver}/Vorquill.dll driver_dll)
file(SHA256 ${unpacked}/${trial}/Vorquill.dll trial_dll)
if(NOT driver_dll STREQUAL trial_dll)
  message(SEND_ERROR "the two packages carry different Vorquill.dll files")
endif()

# A README written for the package's reader: every picture and file it points to is beside it,
# and nothing of the repository (the build script, its folders) is spoken of.
function(check_readme folder)
  file(READ ${unpacked}/${folder}/README.md text)
  string(REGEX MATCHALL "\\]\\([^)]+\\)|src=\"[^\"]+\"" links "${text}")
  foreach(link ${links})
    string(REGEX REPLACE "^\\]\\(|^src=\"|[)\"]$" "" target "${link}")
    if(NOT target MATCHES "^[a-z]+:" AND NOT EXISTS ${unpacked}/${folder}/${target})
      message(SEND_ERROR "${folder}/README.md points to ${target}, which is not in the package")
    endif()
  endforeach()
  foreach(repository_word "./run" "docs/" "tools/" "sim/" "build/" "cmake")
    string(FIND "${text}" "${repository_word}" at)
    if(NOT at EQUAL -1)
      message(SEND_ERROR "${folder}/README.md speaks of the repository (${repository_word})")
    endif()
  endforeach()
  foreach(phrase ${ARGN})
    string(FIND "${text}" "${phrase}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${folder}/README.md does not say \"${phrase}\"")
    endif()
  endforeach()
endfunction()

check_readme(${driver} "VORQUILL.ini" "Grabber_logfile.txt" "include/vorquill.h" "What the driver guarantees")
check_readme(${trial} "vorquill-grab" "--config" "Never copy this `multicam.dll` beside a real installation")
check_readme(${trace} "multicam-trace.ini" "multicam-trace-0001.txt" "No pixels" "Take it out" "Send us a trace")

# The trial kit as unpacked: vorquill-grab finds the driver and the board beside itself.
if(RUNNER OR CMAKE_HOST_WIN32)
  execute_process(COMMAND ${RUNNER} vorquill-grab.exe --frames 2 --out frame.png
                  WORKING_DIRECTORY ${unpacked}/${trial} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT EXISTS ${unpacked}/${trial}/frame.png)
    message(SEND_ERROR "vorquill-grab in the unpacked trial kit failed (${status}):\n${output}")
  endif()
endif()
file(REMOVE_RECURSE ${OUT})
