# The driver's folders form layers that include only downward, so no two folders depend on each
# other: the pixel kernels and the lock type (sync) at the bottom, then driver, log and
# resources, then config (settings), acquisition and the dialog on top. A folder may include its
# own headers and those of any lower layer; a folder of no layer is a fault, so a new one has to
# be placed here. The simulated board (BOARD) may include of the driver's folders only sync/.
#
# vorquill-grab's folders (TOOL) are layered the same way, on their own: files (writing files
# whole, their names, the system's words for a failure) at the bottom, then stats (what a run
# measured) and driver (the driver as a host loads it), then the picture formats, then recording and the live window side by side
# (neither includes the other), then the command line, then the installation check (--check),
# and the run (the main program and what it does with each frame) on top. The tool includes none of the driver's folders.
#
# In either tree every source lives in a folder: one at the top has no layer.
#   cmake [-DSRC=<src folder>] [-DBOARD=<board folder>] [-DTOOL=<tools/grab folder>] -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
set(layers "pixels sync" "driver log resources" "config" "acquisition" "dialog")
set(board_may_include "sync")
set(tool_layers "files" "stats driver" "pictures" "recording live" "cli" "check" "run")

# The folders named by a source's includes of the form "folder/...".
function(included_folders path out)
  file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  set(targets "")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*$" "\\1" target "${line}")
    list(APPEND targets ${target})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Appends to `faults` every include under ROOT against LAYERS (lowest first; a layer's folders
# separated by spaces), each fault prefixed with PREFIX, and to `sources` the sources read.
function(check_tree root prefix)
  set(layer_list ${ARGN})
  set(rank 0)
  foreach(layer IN LISTS layer_list)
    string(REPLACE " " ";" folders "${layer}")
    foreach(folder IN LISTS folders)
      set(rank_${folder} ${rank})
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()

  set(tree_faults "")
  file(GLOB_RECURSE tree_sources RELATIVE ${root} ${root}/*.h ${root}/*.cpp ${root}/*.rc)
  foreach(source IN LISTS tree_sources)
    string(REGEX MATCH "^[^/]+" folder "${source}")
    if(NOT source MATCHES "/")
      list(APPEND tree_faults "${prefix}${source}: at the top, in no layer")
      continue()
    endif()
    if(NOT DEFINED rank_${folder})
      list(APPEND tree_faults "${prefix}${source}: folder ${folder} has no layer")
      continue()
    endif()
    included_folders(${root}/${source} targets)
    foreach(target IN LISTS targets)
      if(target STREQUAL folder)
        continue()
      endif()
      if(NOT DEFINED rank_${target})
        list(APPEND tree_faults "${prefix}${source}: includes ${target}/, which has no layer")
      elseif(NOT rank_${target} LESS rank_${folder})
        list(APPEND tree_faults "${prefix}${source}: ${folder} includes ${target}/, which is not below it")
      endif()
    endforeach()
  endforeach()
  set(faults ${faults} ${tree_faults} PARENT_SCOPE)
  set(sources ${sources} ${tree_sources} PARENT_SCOPE)
endfunction()

set(faults "")
set(sources "")
if(DEFINED SRC)
  check_tree(${SRC} "" ${layers})
endif()

if(DEFINED BOARD)
  file(GLOB_RECURSE board_sources RELATIVE ${BOARD} ${BOARD}/*.h ${BOARD}/*.cpp)
  foreach(source IN LISTS board_sources)
    included_folders(${BOARD}/${source} targets)
    foreach(target IN LISTS targets)
      if(NOT target IN_LIST board_may_include)
        list(APPEND faults "board ${source}: includes ${target}/, which is the driver's own")
      endif()
    endforeach()
  endforeach()
  list(APPEND sources ${board_sources})
endif()

if(DEFINED TOOL)
  check_tree(${TOOL} "tool " ${tool_layers})
endif()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes against the layers:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources, every include downward")
