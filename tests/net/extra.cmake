# The two-process tests run keznet (tools/keznet), passed to test_net by path.
if(TARGET test_net)
  add_dependencies(test_net keznet)
  target_compile_definitions(test_net PRIVATE KEZ_KEZNET_EXE="$<TARGET_FILE:keznet>")
endif()
# The chat test hears its sounds on the platform tests' recording OpenAL.
if(TARGET test_net)
  target_link_libraries(test_net PRIVATE test_platform_support)
endif()
