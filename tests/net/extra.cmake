# The two-process tests run keznet (tools/keznet) and kezrelay
# (tools/kezrelay), passed to test_net by path.
if(TARGET test_net)
  add_dependencies(test_net keznet kezrelay)
  target_compile_definitions(test_net_support PUBLIC KEZ_KEZNET_EXE="$<TARGET_FILE:keznet>"
    KEZ_KEZRELAY_EXE="$<TARGET_FILE:kezrelay>")
endif()
# The chat test hears its sounds on the platform tests' recording OpenAL.
if(TARGET test_net)
  target_link_libraries(test_net PRIVATE test_platform_support)
endif()
# The ghost tests build their rooms and models with the engine and object
# tests' helpers, and hear their sounds through the object tests' recorder.
if(TARGET test_net)
  target_link_libraries(test_net PRIVATE test_kez_support test_engine_support)
endif()
