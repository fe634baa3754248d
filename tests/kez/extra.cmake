# The sound tests run the back end on the recording OpenAL of the platform tests.
if(TARGET test_kez)
  target_sources(test_kez PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/support/recording_al.cpp)
endif()
# The dynamics tests build their rooms with the engine tests' shape builder.
if(TARGET test_kez)
  target_sources(test_kez PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../engine/support/shape_builder.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/../engine/support/engine_reset.cpp)
endif()
# The voice-bank tests read the kit's bank seeds.
if(TARGET test_kez)
  add_dependencies(test_kez kezdata)
endif()
