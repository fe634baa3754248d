# Every folder of the tree builds from the .cpp files it holds, so adding a
# file never means editing a list.
function(kez_glob out dir)
  file(GLOB _files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# With KEZ_UNITY the target's files compile in batches of
# KEZ_UNITY_BATCH_SIZE. The files of a batch share one translation unit, so
# their file-local names (anonymous namespaces, statics, using-directives,
# macros) must not clash; a file that cannot share one is marked with
# SKIP_UNITY_BUILD_INCLUSION. The tests' static helper libraries stay one
# object a file: a probe or benchmark linking one of them takes only the
# objects it uses, not a batch that needs libraries it does not link.
function(kez_unity target)
  if(KEZ_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${KEZ_UNITY_BATCH_SIZE})
  endif()
endfunction()

# With KEZ_TEST_PCH the test framework's header is parsed once, for
# kez_test_support, and every test target reuses it.
function(kez_test_pch target)
  if(KEZ_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM kez_test_support)
  endif()
endfunction()

# kez_add_test_shards(TARGET LABEL DISPLAY)
# Registers test program TARGET with CTest as shards: each shard runs its
# share of the cases in one process, shuffled (tests/support/run_tests.sh),
# so every case runs once and still meets the others' leftovers; starting a
# sanitized program per case cost more than most cases. Per label (set in
# tests/CMakeLists.txt):
#   KEZ_TEST_SHARDS_<LABEL>  the shards' count (KEZ_TEST_SHARDS without it);
#   KEZ_TEST_COST_<LABEL>    a rough cost, so CTest starts the long shards
#                            first and none is left running alone at the end;
#   KEZ_TEST_ALONE_<LABEL>   a --gtest_filter of cases run in a shard of
#                            their own with the machine to itself (RUN_SERIAL):
#                            real key presses through XTest, whose timing a
#                            busy machine would change.
#   KEZ_TEST_KIT_<LABEL>     ON where the cases play on the demo kit: the
#                            shards copy the one kit.make made for the run
#                            (tests/CMakeLists.txt) instead of making their own.
# With DISPLAY and KEZ_TEST_OWN_DISPLAY each shard has an X server of its
# own, so display shards run side by side; without, one at a time.
function(kez_add_test_shards target label display)
  set(_shards ${KEZ_TEST_SHARDS})
  if(DEFINED KEZ_TEST_SHARDS_${label})
    set(_shards ${KEZ_TEST_SHARDS_${label}})
  endif()
  set(_cost 0)
  if(DEFINED KEZ_TEST_COST_${label})
    set(_cost ${KEZ_TEST_COST_${label}})
  endif()
  set(_alone "${KEZ_TEST_ALONE_${label}}")
  set(_run ${CMAKE_SOURCE_DIR}/tests/support/run_tests.sh)
  if(display AND KEZ_TEST_OWN_DISPLAY)
    set(_run ${CMAKE_SOURCE_DIR}/tests/support/own_display.sh ${_run})
  endif()
  set(_env KEZ_RELAY=)
  set(_fixture "")
  if(KEZ_TEST_KIT_${label})
    list(APPEND _env KEZ_TEST_KIT=${KEZ_TEST_KIT_DIR})
    set(_fixture kit)
  endif()
  set(_filter "")
  if(_alone)
    set(_filter "-${_alone}")
  endif()
  math(EXPR _last "${_shards} - 1")
  foreach(_i RANGE ${_last})
    set(_test ${target}.${_i}of${_shards})
    add_test(NAME ${_test} COMMAND ${_run} $<TARGET_FILE:${target}> ${_i} ${_shards} "${_filter}"
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${_test} PROPERTIES LABELS "${label}" TIMEOUT 1800 ENVIRONMENT "${_env}" COST ${_cost}
      FIXTURES_REQUIRED "${_fixture}")
    if(display AND NOT KEZ_TEST_OWN_DISPLAY)
      set_tests_properties(${_test} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
  if(_alone)
    add_test(NAME ${target}.alone COMMAND ${_run} $<TARGET_FILE:${target}> 0 1 "${_alone}"
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${target}.alone PROPERTIES
      LABELS "${label}" TIMEOUT 1800 ENVIRONMENT "${_env}" RUN_SERIAL TRUE COST ${_cost} FIXTURES_REQUIRED "${_fixture}")
  endif()
endfunction()

# kez_add_test_folder(NAME FOLDER LIBS...)
# Builds tests/FOLDER/*_test.cpp into test_NAME and registers its cases.
# Files named *_display_test.cpp need a window or GL context: they go into
# test_NAME_display and carry the label NAME_display, which `ctest -L display`
# selects (run them under xvfb-run, or build with KEZ_TEST_OWN_DISPLAY).
# Every test runs with KEZ_RELAY empty,
# so none looks up the built-in relay's name; those that need a relay name
# their own on 127.0.0.1.
function(kez_add_test_folder name folder)
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  file(GLOB _display CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_display_test.cpp)
  if(_display)
    list(REMOVE_ITEM _all ${_display})
  endif()
  file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/support/*.cpp)
  # The folder's helpers are built once, for both of its executables and for
  # the other folders' tests that borrow them (extra.cmake).
  if(_support)
    set(_libs)
    foreach(_lib ${ARGN})
      get_target_property(_type ${_lib} TYPE)
      if(NOT _type STREQUAL "OBJECT_LIBRARY")
        list(APPEND _libs ${_lib})
      endif()
    endforeach()
    add_library(test_${name}_support STATIC ${_support})
    target_link_libraries(test_${name}_support PUBLIC ${_libs} kez_test_support GTest::gmock)
    kez_test_pch(test_${name}_support)
    set(_support test_${name}_support)
  endif()
  if(_all)
    add_executable(test_${name} ${_all})
    target_link_libraries(test_${name} PRIVATE ${_support} ${ARGN} kez_test_support GTest::gtest_main GTest::gmock)
    kez_test_pch(test_${name})
    kez_unity(test_${name})
    kez_add_test_shards(test_${name} "${name}" FALSE)
  endif()
  if(_display)
    add_executable(test_${name}_display ${_display})
    target_link_libraries(test_${name}_display PRIVATE ${_support} ${ARGN} kez_test_support GTest::gtest_main GTest::gmock)
    kez_test_pch(test_${name}_display)
    kez_unity(test_${name}_display)
    kez_add_test_shards(test_${name}_display "${name}_display" TRUE)
  endif()
endfunction()

# A library that has no sources yet is an interface library, so the layers
# can be named before their first file lands.
function(kez_library name sources)
  if(sources)
    add_library(${name} ${KEZ_LIBRARY_TYPE} ${sources})
    kez_library_options(${name})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# A shared library of the game still binds its calls to its own functions,
# so they inline and run as fast as in the static build.
function(kez_library_options name)
  if(KEZ_SHARED_LIBS)
    target_compile_options(${name} PRIVATE -fno-semantic-interposition)
  endif()
endfunction()
