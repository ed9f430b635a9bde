# Runs CPack as `./run package` does, into a folder of its own, and checks both zips: the
# driver's holds exactly what a host installs and never the simulated board; the trial kit holds
# the program, the driver, the board and the sample cameras.
foreach(var CPACK CONFIG OUT)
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

file(GLOB zips ${OUT}/*.zip)
list(LENGTH zips count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "expected 2 zips, got ${count}: ${zips}")
endif()

function(zip_listing zip out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} RESULT_VARIABLE status OUTPUT_VARIABLE listing)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list ${zip}")
  endif()
  # One entry per line, each under the zip's top folder: make every name "/name;".
  string(REPLACE "\n" ";/" listing "/${listing}")
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

function(expect_entries zip listing present absent)
  foreach(name ${present})
    string(REGEX MATCH "(^|;)/([^;/]+/)?${name};" found "${listing}")
    if(NOT found)
      message(SEND_ERROR "${zip} lacks ${name}")
    endif()
  endforeach()
  foreach(name ${absent})
    string(FIND "${listing}" "${name}" at)
    if(NOT at EQUAL -1)
      message(SEND_ERROR "${zip} must not hold ${name}")
    endif()
  endforeach()
endfunction()

set(driver_zip ${OUT}/Vorquill-${VERSION}-win32.zip)
set(trial_zip ${OUT}/Vorquill-${VERSION}-win32-trial.zip)
foreach(zip ${driver_zip} ${trial_zip})
  if(NOT EXISTS ${zip})
    message(FATAL_ERROR "missing ${zip}; got ${zips}")
  endif()
endforeach()

zip_listing(${driver_zip} listing)
expect_entries(${driver_zip} "${listing}" "Vorquill.dll;include/vorquill.h;include/vorquill_loader.h;README.md;LICENSE"
               "multicam.dll;.cam;vorquill-grab.exe")
zip_listing(${trial_zip} listing)
expect_entries(${trial_zip} "${listing}" "vorquill-grab.exe;Vorquill.dll;multicam.dll;A202k_P48SC.cam;Slow_2fps.cam;vorquill-grab.md;LICENSE"
               "README.md")
file(REMOVE_RECURSE ${OUT})
