# Every folder of the tree builds from the .cpp files it holds, so adding a
# file never means editing a list.
function(kez_glob out dir)
  file(GLOB _files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# With KEZ_TEST_PCH the test framework's header is parsed once, for
# kez_test_support, and every test target reuses it.
function(kez_test_pch target)
  if(KEZ_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM kez_test_support)
  endif()
endfunction()

# kez_add_test_folder(NAME FOLDER LIBS...)
# Builds tests/FOLDER/*_test.cpp into test_NAME and registers its cases.
# Files named *_display_test.cpp need a window or GL context: they go into
# test_NAME_display and carry the label NAME_display, which `ctest -L display`
# selects (run them under xvfb-run). Every test runs with KEZ_RELAY empty,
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
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS "${name}" TIMEOUT 300 ENVIRONMENT KEZ_RELAY=)
  endif()
  if(_display)
    add_executable(test_${name}_display ${_display})
    target_link_libraries(test_${name}_display PRIVATE ${_support} ${ARGN} kez_test_support GTest::gtest_main GTest::gmock)
    kez_test_pch(test_${name}_display)
    # On the shared display the cases take the screen one at a time; each on
    # an X server of its own, they run side by side.
    if(KEZ_TEST_OWN_DISPLAY)
      set_target_properties(test_${name}_display PROPERTIES
        CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/support/own_display.sh)
      set(_serial FALSE)
    else()
      set(_serial TRUE)
    endif()
    gtest_discover_tests(test_${name}_display DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS "${name}_display" TIMEOUT 300 RUN_SERIAL ${_serial} ENVIRONMENT KEZ_RELAY=)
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
