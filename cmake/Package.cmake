# Three zips from one build (`cpack -G ZIP`, run by `./run package`), each unpacking into a folder
# of its own, so that unpacking them side by side never puts the simulated board beside the
# installed driver:
#   Vorquill-<version>-win32/        what a host installs: the DLL, the headers, a README for
#                                    the person installing it, the licence. Never the simulated
#                                    board: a multicam.dll beside a host would shadow the vendor's.
#   Vorquill-<version>-win32-trial/  vorquill-grab.exe with the driver, the simulated board, its
#                                    sample cameras and the pictures two of them play, to try
#                                    everything without a board.
set(VQ_DRIVER_PACKAGE Vorquill-${PROJECT_VERSION}-win32)
set(VQ_TRIAL_PACKAGE Vorquill-${PROJECT_VERSION}-win32-trial)

install(TARGETS Vorquill RUNTIME DESTINATION ${VQ_DRIVER_PACKAGE} COMPONENT driver)
install(FILES ${PROJECT_SOURCE_DIR}/include/vorquill.h ${PROJECT_SOURCE_DIR}/include/vorquill_loader.h
        DESTINATION ${VQ_DRIVER_PACKAGE}/include COMPONENT driver)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/driver-README.md DESTINATION ${VQ_DRIVER_PACKAGE}
        RENAME README.md COMPONENT driver)
install(FILES ${PROJECT_SOURCE_DIR}/docs/config-dialog.png ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${VQ_DRIVER_PACKAGE} COMPONENT driver)

install(TARGETS vorquill-grab multicam RUNTIME DESTINATION ${VQ_TRIAL_PACKAGE} COMPONENT trial)
install(FILES $<TARGET_FILE:Vorquill> DESTINATION ${VQ_TRIAL_PACKAGE} COMPONENT trial)
file(GLOB VQ_PACKAGE_CAMERAS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/sim/cameras/*.cam)
install(FILES ${VQ_PACKAGE_CAMERAS} DESTINATION ${VQ_TRIAL_PACKAGE} COMPONENT trial)
# The pictures two of those cameras play, in the folder the cameras name.
install(DIRECTORY ${VQ_SIM_PICTURES}/ DESTINATION ${VQ_TRIAL_PACKAGE}/pictures COMPONENT trial
        FILES_MATCHING PATTERN "*.png")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/trial-README.md DESTINATION ${VQ_TRIAL_PACKAGE}
        RENAME README.md COMPONENT trial)
install(FILES ${PROJECT_SOURCE_DIR}/docs/grabbed-frame.png ${PROJECT_SOURCE_DIR}/docs/config-dialog.png
              ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${VQ_TRIAL_PACKAGE} COMPONENT trial)

# Vorquill-Trace-<version>/: the tracer, a multicam.dll that a user puts in front of the
# vendor's library to record what it does, with the part of its README written for that user.
set(VQ_TRACE_PACKAGE Vorquill-Trace-${PROJECT_VERSION})
file(READ ${PROJECT_SOURCE_DIR}/tools/trace/README.md VQ_TRACE_README)
string(FIND "${VQ_TRACE_README}" "<!-- for the developers -->" VQ_TRACE_README_END)
string(SUBSTRING "${VQ_TRACE_README}" 0 ${VQ_TRACE_README_END} VQ_TRACE_README)
string(STRIP "${VQ_TRACE_README}" VQ_TRACE_README)
file(WRITE ${CMAKE_BINARY_DIR}/trace-README.md.new "${VQ_TRACE_README}\n")
configure_file(${CMAKE_BINARY_DIR}/trace-README.md.new ${CMAKE_BINARY_DIR}/trace-README.md COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/trace/README.md)
install(TARGETS multicam_trace RUNTIME DESTINATION ${VQ_TRACE_PACKAGE} COMPONENT trace)
install(FILES ${CMAKE_BINARY_DIR}/trace-README.md DESTINATION ${VQ_TRACE_PACKAGE} RENAME README.md COMPONENT trace)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${VQ_TRACE_PACKAGE} COMPONENT trace)

set(CPACK_PACKAGE_NAME Vorquill)
set(CPACK_PACKAGE_VENDOR ${VQ_PROVIDER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Frame-grabber driver for 32-bit Windows")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_SYSTEM_NAME win32)
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
# The folders above are the zips' top level: CPack adds none of its own, which would be the
# same for both.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_COMPONENTS_ALL driver trial trace)
set(CPACK_ARCHIVE_DRIVER_FILE_NAME ${VQ_DRIVER_PACKAGE})
set(CPACK_ARCHIVE_TRIAL_FILE_NAME ${VQ_TRIAL_PACKAGE})
set(CPACK_ARCHIVE_TRACE_FILE_NAME ${VQ_TRACE_PACKAGE})
include(CPack)

# The Windows installer, Vorquill-Setup-<version>.exe, beside the zips (`./run package`), made
# by makensis (Debian's nsis) from packaging/installer.nsi. Rebuilt when a file it carries
# changes; the install tests under Wine run it (tests/install).
find_program(VQ_MAKENSIS makensis)
set(VQ_INSTALLER ${CMAKE_BINARY_DIR}/Vorquill-Setup-${PROJECT_VERSION}.exe)
if(VQ_MAKENSIS)
  file(GLOB VQ_INSTALLER_CAMERAS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/sim/cameras/*.cam)
  add_custom_command(OUTPUT ${VQ_INSTALLER}
    COMMAND ${CMAKE_COMMAND} -DMAKENSIS=${VQ_MAKENSIS} -DVERSION=${PROJECT_VERSION} -DSOURCE=${PROJECT_SOURCE_DIR}
            -DSTAGE=${CMAKE_BINARY_DIR}/installer-stage -DOUT=${VQ_INSTALLER}
            -DDRIVER=$<TARGET_FILE:Vorquill> -DGRAB=$<TARGET_FILE:vorquill-grab> -DBOARD=$<TARGET_FILE:multicam>
            -DPICTURES=${VQ_SIM_PICTURES} -P ${PROJECT_SOURCE_DIR}/cmake/make_installer.cmake
    DEPENDS Vorquill vorquill-grab multicam sim_pictures ${VQ_SIM_PICTURES}/.made
            ${PROJECT_SOURCE_DIR}/packaging/installer.nsi ${PROJECT_SOURCE_DIR}/cmake/make_installer.cmake
            ${PROJECT_SOURCE_DIR}/packaging/driver-README.md ${PROJECT_SOURCE_DIR}/include/vorquill.h
            ${PROJECT_SOURCE_DIR}/include/vorquill_loader.h ${PROJECT_SOURCE_DIR}/LICENSE
            ${PROJECT_SOURCE_DIR}/docs/config-dialog.png ${VQ_INSTALLER_CAMERAS}
    COMMENT "Building the installer ${VQ_INSTALLER}"
    VERBATIM)
  add_custom_target(installer ALL DEPENDS ${VQ_INSTALLER})
else()
  message(STATUS "makensis not found: no installer (Debian's nsis; ./run installs it)")
endif()
