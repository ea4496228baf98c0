cmake_minimum_required(VERSION 3.25)
# Checks that every source of a layer includes only headers of its own layer
# or of the layers it stands on (directly or through another), and nothing
# of tests/ or fuzz/.
#   cmake -DROOT=<source dir> "-DLAYERS=platform:;core:platform;..." -P check_layers.cmake
# LAYERS lists each layer as "name:below,below,...", the layers it stands on.
# Each refused include is reported as "<file>:<line>: includes <header> ...";
# any refusal fails.
set(names "")
foreach(entry IN LISTS LAYERS)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 name)
  list(LENGTH parts count)
  set(below "")
  if(count GREATER 1)
    list(GET parts 1 below)
    string(REPLACE "," ";" below "${below}")
  endif()
  list(APPEND names ${name})
  set(below_${name} ${below})
endforeach()

# What each layer may include: itself and everything beneath it.
foreach(name IN LISTS names)
  set(reach ${name})
  set(todo ${below_${name}})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST reach)
      list(APPEND reach ${next})
      list(APPEND todo ${below_${next}})
    endif()
  endwhile()
  set(reach_${name} ${reach})
endforeach()

set(failures "")
foreach(layer IN LISTS names)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${layer}/*.cpp ${ROOT}/${layer}/*.hpp)
  list(SORT sources)
  foreach(source ${sources})
    # One list entry a line, line numbers kept: the characters a CMake list
    # treats as its own ([ ] ; \) are blunted first, or a line holding them
    # would swallow the lines after it unchecked.
    file(READ ${ROOT}/${source} text)
    string(REGEX REPLACE "[][;\\]" "_" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]+\"(([a-z_]+)/[^\"]*)\"")
        continue()
      endif()
      set(header ${CMAKE_MATCH_1})
      set(folder ${CMAKE_MATCH_2})
      if(NOT folder IN_LIST names)
        string(APPEND failures "${source}:${number}: includes ${header}, which is in no layer\n")
      elseif(NOT folder IN_LIST reach_${layer})
        string(APPEND failures "${source}:${number}: includes ${header}, but ${layer} does not stand on ${folder}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes against the layers (${LAYERS}):\n${failures}")
endif()
