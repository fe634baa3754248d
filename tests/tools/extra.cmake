# The LOF command tests build their fixtures with the chunk tests' byte
# builder; the relay server's tests take the net tests' relay datagrams.
if(TARGET test_tools)
  target_link_libraries(test_tools PRIVATE test_chunkfile_support test_net_support)
endif()
