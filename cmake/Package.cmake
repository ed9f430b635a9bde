# Two zips from one build (`cpack -G ZIP`, run by `./run package`):
#   driver - what a host installs: Vorquill.dll, include/vorquill.h, README.md, LICENSE. Never the
#            simulated board: a multicam.dll beside a host would shadow the vendor's library.
#   trial  - vorquill-grab.exe with the driver, the simulated board and its sample cameras, to
#            try everything without a board.
install(TARGETS Vorquill RUNTIME DESTINATION . COMPONENT driver)
install(FILES ${PROJECT_SOURCE_DIR}/include/vorquill.h ${PROJECT_SOURCE_DIR}/include/vorquill_loader.h
        DESTINATION include COMPONENT driver)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT driver)

install(TARGETS vorquill-grab RUNTIME DESTINATION . COMPONENT trial)
install(FILES $<TARGET_FILE:Vorquill> DESTINATION . COMPONENT trial)
install(TARGETS multicam RUNTIME DESTINATION . COMPONENT trial)
file(GLOB VQ_PACKAGE_CAMERAS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/sim/cameras/*.cam)
install(FILES ${VQ_PACKAGE_CAMERAS} DESTINATION . COMPONENT trial)
# Renamed: both zips unpack into the same folder, where the driver's README must survive.
install(FILES ${PROJECT_SOURCE_DIR}/tools/grab/README.md DESTINATION . RENAME vorquill-grab.md COMPONENT trial)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT trial)

set(CPACK_PACKAGE_NAME Vorquill)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Frame-grabber driver for 32-bit Windows")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_SYSTEM_NAME win32)
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
# Each zip unpacks into a folder named after it.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL driver trial)
set(CPACK_ARCHIVE_DRIVER_FILE_NAME Vorquill-${PROJECT_VERSION}-win32)
set(CPACK_ARCHIVE_TRIAL_FILE_NAME Vorquill-${PROJECT_VERSION}-win32-trial)
include(CPack)
