# The sound tests run the back end on the recording OpenAL of the platform tests.
if(TARGET test_kez)
  target_sources(test_kez PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/support/recording_al.cpp)
endif()
# The level loader's tests read the demo data kit's files; the loading
# bar's display test opens the game's window.
foreach(_t test_kez test_kez_display)
  if(TARGET ${_t})
    add_dependencies(${_t} kezdata)
  endif()
endforeach()
if(TARGET test_kez_display)
  target_sources(test_kez_display PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/support/level_window.cpp)
endif()
