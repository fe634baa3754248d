# Configures the libFuzzer build (clang, KEZ_FUZZ=ON) into a scratch
# directory and checks that both the game's libraries and the fuzz programs
# are compiled with AddressSanitizer and UndefinedBehaviorSanitizer: without
# them a fuzz run finds only the inputs that crash outright, and the targets'
# allocation bound has no hooks to check with. Configure only, no compile.
# Arguments: SOURCE, WORK, GENERATOR, MAKE_PROGRAM, CC, CXX.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(ENV{CC} "${CC}")
set(ENV{CXX} "${CXX}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}" -G "${GENERATOR}"
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DKEZ_FUZZ=ON -DKEZ_TESTS=OFF -DKEZ_BENCH=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the fuzz build does not configure:\n${out}\n${err}")
endif()
file(READ "${WORK}/compile_commands.json" json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
set(harness "")
set(library "")
foreach(i RANGE ${last})
  string(JSON file GET "${json}" ${i} file)
  string(JSON command GET "${json}" ${i} command)
  if(NOT harness AND file MATCHES "/fuzz/[a-z_]+_fuzz\\.cpp$")
    set(harness "${command}")
  elseif(NOT library AND file MATCHES "/src/")
    set(library "${command}")
  endif()
endforeach()
if(NOT harness OR NOT library)
  message(FATAL_ERROR "no fuzz program or library source in ${WORK}/compile_commands.json")
endif()
foreach(what harness library)
  foreach(sanitizer address undefined)
    # -fsanitize=address,undefined or one flag each; -fno-sanitize-recover= does not count.
    if(NOT "${${what}}" MATCHES "(^| )-fsanitize=([a-z-]+,)*${sanitizer}(,| |$)")
      message(FATAL_ERROR "the fuzz build compiles a ${what} without -fsanitize=${sanitizer}:\n${${what}}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "fuzz build: libraries and fuzz programs carry both sanitizers")
