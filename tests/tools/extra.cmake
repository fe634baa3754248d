# The LOF command tests build their fixtures with the chunk tests' byte builder.
if(TARGET test_tools)
  target_link_libraries(test_tools PRIVATE test_chunkfile_support)
endif()
