# Which layer may include which. A source under src/<layer>/ (or sim/) may
# include a header "<other>/..." only when <other> is listed for its layer.
# Included from src/CMakeLists.txt: the check runs before any layer compiles,
# so a wrong include fails the build, and again as a test.

set(ORVANE_LAYER_CHECK_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)

file(GLOB_RECURSE orvane_layered_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp
  ${CMAKE_SOURCE_DIR}/sim/*.h ${CMAKE_SOURCE_DIR}/sim/*.cpp)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/layers.checked
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${ORVANE_LAYER_CHECK_SCRIPT}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layers.checked
  DEPENDS ${orvane_layered_sources} ${ORVANE_LAYER_CHECK_SCRIPT}
  COMMENT "Checking that no layer includes a layer above it"
  VERBATIM)
add_custom_target(orvane_check_layers DEPENDS ${CMAKE_BINARY_DIR}/layers.checked)
