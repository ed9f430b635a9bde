# Builds Vorquill-Setup-<version>.exe with makensis (cmake -P, run by the `installer` target):
# stages every file the installer carries, writes files.nsh, the install and removal steps
# of each file from that one list (so the uninstaller removes exactly what was installed),
# and compiles packaging/installer.nsi.
#   -DMAKENSIS= -DVERSION= -DSOURCE= (the repository) -DSTAGE= -DOUT= (the .exe)
#   -DDRIVER= -DGRAB= -DBOARD= (built files) -DPICTURES= (the sample cameras' pictures)
foreach(var MAKENSIS VERSION SOURCE STAGE OUT DRIVER GRAB BOARD PICTURES)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "pass -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS "${MAKENSIS}")
  message(FATAL_ERROR "makensis not found: install Debian's nsis (./run package installs it)")
endif()

file(REMOVE_RECURSE ${STAGE})
# host/: what goes into the host's folder; tools/: the folder of its own; sim/: the
# simulated board's component, into the host's folder.
file(COPY ${DRIVER} DESTINATION ${STAGE}/host)
file(COPY ${GRAB} DESTINATION ${STAGE}/tools)
file(COPY ${SOURCE}/include/vorquill.h ${SOURCE}/include/vorquill_loader.h DESTINATION ${STAGE}/tools/include)
file(COPY ${SOURCE}/LICENSE ${SOURCE}/docs/config-dialog.png DESTINATION ${STAGE}/tools)
configure_file(${SOURCE}/packaging/driver-README.md ${STAGE}/tools/README.md COPYONLY)
file(COPY ${BOARD} DESTINATION ${STAGE}/sim)
file(GLOB cameras ${SOURCE}/sim/cameras/*.cam)
file(COPY ${cameras} DESTINATION ${STAGE}/sim)
file(COPY ${PICTURES}/ DESTINATION ${STAGE}/sim/pictures FILES_MATCHING PATTERN "*.png")

# The steps for the files under ${STAGE}/${part}, installed into the folder ${root} (an NSIS
# expression) and removed from it again, deepest folders last.
function(steps part root install_var remove_var names_var)
  file(GLOB_RECURSE files RELATIVE ${STAGE}/${part} ${STAGE}/${part}/*)
  list(SORT files)
  set(install "")
  set(remove "")
  set(names "")
  set(folders "")
  set(current "-")
  foreach(file ${files})
    get_filename_component(folder "${file}" DIRECTORY)
    string(REPLACE "/" "\\" windows "${file}")
    if(NOT folder STREQUAL current)
      set(current "${folder}")
      if(folder STREQUAL "")
        string(APPEND install "  SetOutPath \"${root}\"\n")
      else()
        string(REPLACE "/" "\\" windows_folder "${folder}")
        string(APPEND install "  SetOutPath \"${root}\\${windows_folder}\"\n")
        # Every folder up to the top, to remove once empty.
        set(up "${folder}")
        while(NOT up STREQUAL "")
          list(APPEND folders "${up}")
          get_filename_component(up "${up}" DIRECTORY)
        endwhile()
      endif()
    endif()
    string(APPEND install "  File \"${STAGE}/${part}/${file}\"\n")
    if(NOT file STREQUAL "multicam.dll")
      string(APPEND remove "  Delete \"${root}\\${windows}\"\n")
      string(APPEND names "  \${If} \${FileExists} \"${root}\\${windows}\"\n    StrCpy \${result} \"${windows}\"\n  \${EndIf}\n")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  list(SORT folders)
  list(REVERSE folders)
  foreach(folder ${folders})
    string(REPLACE "/" "\\" windows_folder "${folder}")
    string(APPEND remove "  RMDir \"${root}\\${windows_folder}\"\n")
  endforeach()
  set(${install_var} "${install}" PARENT_SCOPE)
  set(${remove_var} "${remove}" PARENT_SCOPE)
  set(${names_var} "${names}" PARENT_SCOPE)
endfunction()

steps(host "$INSTDIR" host_install host_remove host_names)
steps(tools "\${dir}" tool_install tool_remove tool_names)
steps(sim "$INSTDIR" sim_install sim_remove sim_names)

file(WRITE ${STAGE}/files.nsh "; Made by cmake/make_installer.cmake from the staged files.
!macro VqInstallHostFiles
${host_install}!macroend
!macro VqRemoveHostFiles
${host_remove}!macroend
!macro VqInstallToolFiles dir
${tool_install}!macroend
!macro VqRemoveToolFiles dir
${tool_remove}!macroend
!macro VqInstallSimFiles
${sim_install}!macroend
; The board library only while it is the file installed (its stamp): one that replaced it stays.
!macro VqRemoveSimFiles stamp stamp_function
  StrCpy $0 \"$INSTDIR\\multicam.dll\"
  Call \${stamp_function}
  \${If} $1 == \"\${stamp}\"
  \${AndIf} $1 != \"\"
    Delete \"$INSTDIR\\multicam.dll\"
  \${EndIf}
${sim_remove}!macroend
; The first of the simulated board's other files already in the host folder, or \"\".
!macro VqSimFileThere result
  StrCpy \${result} \"\"
${sim_names}!macroend
")

get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
execute_process(COMMAND ${MAKENSIS} -V2 -DVERSION=${VERSION} -DSTAGE=${STAGE} -DOUTFILE=${OUT}
                        ${SOURCE}/packaging/installer.nsi
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "makensis failed (${status}):\n${output}")
endif()
