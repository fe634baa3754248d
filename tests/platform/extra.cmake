# The crash probe: a program that installs the crash handlers and then
# crashes in the way its argument names.
add_executable(crash_probe ${CMAKE_CURRENT_LIST_DIR}/crash_probe.cpp)
target_link_libraries(crash_probe PRIVATE kez_game)
if(TARGET test_platform)
  add_dependencies(test_platform crash_probe)
  target_compile_definitions(test_platform PRIVATE KEZ_CRASH_PROBE_EXE="$<TARGET_FILE:crash_probe>")
endif()
# The menu screen probe: draws a menu screen from the demo data's menu
# graphics and saves the surface as a BMP.
add_executable(menu_screen_probe ${CMAKE_CURRENT_LIST_DIR}/menu_screen_probe.cpp)
target_link_libraries(menu_screen_probe PRIVATE kez_game)
if(TARGET test_platform)
  add_dependencies(test_platform menu_screen_probe)
  target_compile_definitions(test_platform PRIVATE KEZ_MENU_SCREEN_PROBE_EXE="$<TARGET_FILE:menu_screen_probe>")
endif()
