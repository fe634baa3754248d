# The sound tests run the back end on the recording OpenAL of the platform tests.
foreach(_t test_kez test_kez_display)
  if(TARGET ${_t})
    target_sources(${_t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/support/recording_al.cpp)
  endif()
endforeach()
# The dynamics tests build their rooms with the engine tests' shape builder.
foreach(_t test_kez test_kez_display)
  if(TARGET ${_t})
    target_sources(${_t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../engine/support/shape_builder.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/../engine/support/engine_reset.cpp)
  endif()
endforeach()
# The voice-bank and level loader tests read the demo data kit's files; the
# loading bar's display test opens the game's window.
foreach(_t test_kez test_kez_display)
  if(TARGET ${_t})
    add_dependencies(${_t} kezdata)
  endif()
endforeach()
if(TARGET test_kez_display)
  target_sources(test_kez_display PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/support/level_window.cpp)
endif()
# The model drawing tests record what reaches the emitters, seen from the
# engine tests' screen view.
if(TARGET test_kez)
  target_sources(test_kez PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../engine/support/recording_emitter.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/../engine/support/screen_view.cpp)
endif()
