# Fails when a file of the driver includes a header of its own layer's
# sibling or of a layer above its own. Run as a script:
#   cmake -DROOT=<driver folder> -DLAYERS="interface|delivery errorlog|link|scan|base" -P CheckLayers.cmake
# LAYERS: the folders, highest first, a layer's folders separated by blanks;
# platform/, the facts/ of the board and the public ravix/ headers lie below
# them all. With
# -DROOT_ON_TOP=ON the files directly in ROOT (a program's main) sit above
# every layer; otherwise a file outside the layers' folders is a fault.
if(NOT ROOT OR NOT LAYERS)
  message(FATAL_ERROR "ROOT and LAYERS must be given")
endif()

get_filename_component(ROOT "${ROOT}" ABSOLUTE)
string(REPLACE "|" ";" layer_list "${LAYERS}")
list(LENGTH layer_list rank)
math(EXPR top "${rank} + 1")
foreach(layer IN LISTS layer_list)
  separate_arguments(folders UNIX_COMMAND "${layer}")
  foreach(folder IN LISTS folders)
    set(RANK_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} - 1")
endforeach()
set(RANK_platform 0)
set(RANK_ravix 0)
set(RANK_facts 0)

file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.cpp")
set(faults "")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" folder "${file}")
  if(folder STREQUAL file AND ROOT_ON_TOP)
    set(folder "")
    set(RANK_ ${top})
  endif()
  if(NOT DEFINED RANK_${folder} OR folder STREQUAL file)
    string(APPEND faults "\n  ${file}: its folder is in no layer")
    continue()
  endif()
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "\"([^\"/]+)/([^\"]+)\"")
      continue()  # a header beside the file
    endif()
    set(target "${CMAKE_MATCH_1}")
    set(header "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
    if(target STREQUAL folder)
      continue()
    endif()
    if(NOT DEFINED RANK_${target})
      string(APPEND faults "\n  ${file} includes ${header}: ${target}/ is in no layer")
    elseif(NOT RANK_${target} LESS RANK_${folder})
      string(APPEND faults "\n  ${file} includes ${header}: ${target}/ is not below ${folder}/")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Include arrows that do not point down:${faults}")
endif()
list(LENGTH files count)
message(STATUS "${count} files, every include points down")
