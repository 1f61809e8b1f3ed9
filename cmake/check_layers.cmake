# cmake -DROOT=<source tree> -P check_layers.cmake
#
# Fails, naming each offence, when a source file includes a header of a layer
# it may not use. The layers, lowest first, and what each may include:
set(may_use_base       base)
set(may_use_engine     base engine)
set(may_use_state      base engine state)
set(may_use_operations base engine state operations)
set(may_use_session    base engine state operations session)
# Production runs the logic and nothing of Qt: the threads, ports and event
# loops of its boards are the Qt side's, which both front ends share.
set(may_use_production base engine state operations session production)
set(may_use_qtport     base engine state operations session production qtport)
# The station database beside the Qt side: the front ends give a run its store.
set(may_use_store      base engine state operations session production store)
set(may_use_ui         base engine state operations session production qtport store ui)
set(may_use_cli        base engine state operations session production qtport store cli)
# The board simulator stands beside the program: it shares only the catalogue
# and the hex texts.
set(may_use_sim        base)
set(layers base engine state operations session production qtport store ui cli)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_layers.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/sim/*.h ${ROOT}/sim/*.cpp)

set(offences 0)
foreach(source IN LISTS sources)
  if(source MATCHES "^src/([a-z_]+)/")
    set(layer ${CMAKE_MATCH_1})
  elseif(source MATCHES "^sim/")
    set(layer sim)
  else()
    continue()
  endif()
  if(NOT DEFINED may_use_${layer})
    message(NOTICE "${source}: the folder src/${layer} is no layer; add it to check_layers.cmake")
    math(EXPR offences "${offences} + 1")
    continue()
  endif()
  file(READ ${ROOT}/${source} text)
  string(REGEX MATCHALL "#[ \t]*include[ \t]*[\"<][a-z_]+/[^\">]*[\">]" includes "${text}")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^#[ \t]*include[ \t]*[\"<]([a-z_]+)/.*$" "\\1" target "${include}")
    list(FIND layers ${target} is_layer)
    if(is_layer EQUAL -1)
      continue() # a system or Qt header
    endif()
    list(FIND may_use_${layer} ${target} allowed)
    if(allowed EQUAL -1)
      string(REPLACE ";" " " list "${may_use_${layer}}")
      message(NOTICE "${source}: ${include}: the ${layer} layer may not include the "
                     "${target} layer (it may use: ${list})")
      math(EXPR offences "${offences} + 1")
    endif()
  endforeach()
endforeach()

if(offences GREATER 0)
  message(FATAL_ERROR "${offences} include(s) against the direction of the layers")
endif()
