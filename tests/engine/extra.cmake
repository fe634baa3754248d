# The engine tests load the demo data that kezdata makes; its display tests
# open the game's window through the platform tests' helper.
foreach(_test test_engine test_engine_display)
  if(TARGET ${_test})
    add_dependencies(${_test} kezdata)
  endif()
endforeach()
if(TARGET test_engine_display)
  target_sources(test_engine_display PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/support/level_window.cpp)
endif()
