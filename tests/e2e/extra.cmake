# kez_xkeys plays scripted key presses into the X display through XTest;
# the walk-through test drives the running game with it.
find_package(X11 REQUIRED)
if(TARGET X11::Xtst)
  add_executable(kez_xkeys ${CMAKE_CURRENT_LIST_DIR}/xkeys.cpp)
  target_link_libraries(kez_xkeys PRIVATE X11::Xtst X11::X11)
  if(TARGET test_e2e_display)
    add_dependencies(test_e2e_display kez_xkeys nightspire kezdata)
    # The tool's own test reads what it types through a window of its own.
    target_link_libraries(test_e2e_display PRIVATE X11::X11)
    target_compile_definitions(test_e2e_display PRIVATE KEZ_XKEYS_EXE="$<TARGET_FILE:kez_xkeys>")
  endif()
  # The support's walker drives the game through it.
  if(TARGET test_e2e_support)
    target_compile_definitions(test_e2e_support PRIVATE KEZ_XKEYS_EXE="$<TARGET_FILE:kez_xkeys>")
  endif()
endif()
# The hive's walk reads where the kit put its rooms.
if(TARGET test_e2e_display)
  target_include_directories(test_e2e_display PRIVATE ${CMAKE_SOURCE_DIR}/tools/kezdata)
endif()
# The eight-player network games run kezheadless (and kezrelay) eight
# times over: one at a time, under the network label.
if(TARGET test_e2e)
  add_dependencies(test_e2e kezheadless kezrelay kezdata)
  target_compile_definitions(test_e2e PRIVATE KEZ_KEZHEADLESS_EXE="$<TARGET_FILE:kezheadless>"
    KEZ_KEZRELAY_EXE="$<TARGET_FILE:kezrelay>")
  foreach(_i RANGE 0 0)
    set_tests_properties(test_e2e.${_i}of1 PROPERTIES LABELS net RUN_SERIAL TRUE)
  endforeach()
endif()
