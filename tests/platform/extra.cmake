# Programs the platform tests run, each passed to test_platform by path:
#   crash_probe         installs the crash handlers, then crashes in the way its argument names;
#   menu_screen_probe   draws a menu screen from the demo data's menu graphics and takes a screenshot of it (kez00.bmp).
foreach(_probe crash_probe menu_screen_probe)
  add_executable(${_probe} ${CMAKE_CURRENT_LIST_DIR}/${_probe}.cpp)
  target_link_libraries(${_probe} PRIVATE kez_game)
  if(TARGET test_platform)
    string(TOUPPER ${_probe} _define)
    add_dependencies(test_platform ${_probe})
    target_compile_definitions(test_platform PRIVATE KEZ_${_define}_EXE="$<TARGET_FILE:${_probe}>")
  endif()
endforeach()
