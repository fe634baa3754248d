# The engine tests load the demo data that kezdata makes; its display tests
# open the game's window through the platform tests' helper.
foreach(_test test_engine test_engine_display)
  if(TARGET ${_test})
    add_dependencies(${_test} kezdata)
  endif()
endforeach()
if(TARGET test_engine_display)
  target_link_libraries(test_engine_display PRIVATE test_platform_support)
endif()
# model_probe draws the kit's marine at two timers of its running sequence
# and takes a screenshot of each (kez00.bmp, kez01.bmp); the display tests
# run it by path.
add_executable(model_probe ${CMAKE_CURRENT_LIST_DIR}/model_probe.cpp)
target_link_libraries(model_probe PRIVATE test_platform_support kez_game)
if(TARGET test_engine_display)
  add_dependencies(test_engine_display model_probe)
  target_compile_definitions(test_engine_display PRIVATE KEZ_MODEL_PROBE_EXE="$<TARGET_FILE:model_probe>")
endif()
# The effects tests move particles and explosion points in the dynamics
# tests' small world.
foreach(_test test_engine test_engine_display)
  if(TARGET ${_test})
    target_link_libraries(${_test} PRIVATE test_kez_support)
  endif()
endforeach()
# effects_probe runs the effects pass in a box room and takes a screenshot
# (kez00.bmp); the display tests run it by path.
add_executable(effects_probe ${CMAKE_CURRENT_LIST_DIR}/effects_probe.cpp)
target_include_directories(effects_probe PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(effects_probe PRIVATE test_engine_support test_platform_support kez_game)
if(TARGET test_engine_display)
  add_dependencies(test_engine_display effects_probe)
  target_compile_definitions(test_engine_display PRIVATE KEZ_EFFECTS_PROBE_EXE="$<TARGET_FILE:effects_probe>")
endif()
