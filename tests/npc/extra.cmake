# The NPC tests build their rooms with the engine tests' shape builder,
# their models with the object tests' model fixture, and load the kit's
# levels through the object tests' level fixture.
foreach(_t test_npc test_npc_display)
  if(TARGET ${_t})
    target_link_libraries(${_t} PRIVATE test_kez_support test_engine_support test_platform_support)
    add_dependencies(${_t} kezdata)
  endif()
endforeach()
if(TARGET test_npc_support)
  target_link_libraries(test_npc_support PUBLIC test_engine_support)
endif()
