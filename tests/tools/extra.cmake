# The LOF command tests build their fixtures with the chunk tests' byte
# builder; the relay server's tests take the net tests' relay datagrams.
if(TARGET test_tools)
  target_link_libraries(test_tools PRIVATE test_chunkfile_support test_net_support)
endif()

# The libFuzzer build checks memory and undefined behaviour: configured with
# clang where it is installed, its compile commands must carry both
# sanitizers.
find_program(KEZ_CLANG clang)
find_program(KEZ_CLANGXX clang++)
if(KEZ_CLANG AND KEZ_CLANGXX)
  add_test(NAME tools.fuzz_build_sanitizers
    COMMAND ${CMAKE_COMMAND}
      -DSOURCE=${CMAKE_SOURCE_DIR} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/fuzz_build_flags
      -DGENERATOR=${CMAKE_GENERATOR} -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
      -DCC=${KEZ_CLANG} -DCXX=${KEZ_CLANGXX}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/fuzz_build_flags.cmake)
  set_tests_properties(tools.fuzz_build_sanitizers PROPERTIES LABELS "tools" TIMEOUT 300)
endif()
