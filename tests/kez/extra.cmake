# The sound tests run the back end on the recording OpenAL of the platform
# tests; the loading bar's display test opens the game's window through
# their helper.
foreach(_t test_kez test_kez_display)
  if(TARGET ${_t})
    target_link_libraries(${_t} PRIVATE test_platform_support)
  endif()
endforeach()
# The dynamics tests build their rooms with the engine tests' shape builder;
# the model drawing tests record what reaches the emitters, seen from the
# engine tests' screen view.
foreach(_t test_kez test_kez_display)
  if(TARGET ${_t})
    target_link_libraries(${_t} PRIVATE test_engine_support)
  endif()
endforeach()
# The voice-bank and level loader tests read the demo data kit's files.
foreach(_t test_kez test_kez_display)
  if(TARGET ${_t})
    add_dependencies(${_t} kezdata)
  endif()
endforeach()
# The dynamics tests' small world builds its rooms with the engine tests'
# shape builder; the engine tests borrow the world (engine/extra.cmake).
if(TARGET test_kez_support)
  target_link_libraries(test_kez_support PUBLIC test_engine_support)
endif()
