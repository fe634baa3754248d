# The LOF command tests build their fixtures with the chunk tests' byte builder.
if(TARGET test_tools)
  target_sources(test_tools PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../chunkfile/support/lof_builder.cpp)
endif()
