# The sound tests run the back end on the recording OpenAL of the platform tests.
if(TARGET test_kez)
  target_sources(test_kez PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/support/recording_al.cpp)
endif()
# The voice-bank tests read the kit's bank seeds.
if(TARGET test_kez)
  add_dependencies(test_kez kezdata)
endif()
