# The icon and version of a Windows program (.exe): a resource written from
# packaging/windows/program.rc.in and compiled with the program. Nothing on
# other systems.
function(orvane_windows_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(ORVANE_ICON "${PROJECT_SOURCE_DIR}/packaging/windows/orvane.ico")
  set(ORVANE_DESCRIPTION "${description}")
  set(ORVANE_PROGRAM "${target}")
  configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in"
                 "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc" @ONLY)
  target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
endfunction()
