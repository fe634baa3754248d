# Programs the platform tests run, each passed to test_platform and
# test_platform_display by path:
#   crash_probe         installs the crash handlers, then crashes in the way its argument names;
#   menu_screen_probe   draws a menu screen from the demo data's menu graphics and takes a screenshot of it
#                       (kez00.bmp), of the menu surface or, given a window size, of a window showing it;
#   sound_probe         plays a sound, a music track or a voice of a game-data directory, then waits;
#   movie_probe         plays a movie full screen in a window, then menu frames over the menu background, with
#                       screenshots.
foreach(_probe crash_probe menu_screen_probe sound_probe movie_probe)
  add_executable(${_probe} ${CMAKE_CURRENT_LIST_DIR}/${_probe}.cpp)
  target_link_libraries(${_probe} PRIVATE kez_game)
  string(TOUPPER ${_probe} _define)
  foreach(_test test_platform test_platform_display)
    if(TARGET ${_test})
      add_dependencies(${_test} ${_probe})
      target_compile_definitions(${_test} PRIVATE KEZ_${_define}_EXE="$<TARGET_FILE:${_probe}>")
    endif()
  endforeach()
endforeach()
