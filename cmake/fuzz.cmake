# libFuzzer targets, built in the sanitize preset (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer): the libraries the targets reach are compiled
# once with coverage instrumentation and shared with the unit tests there; the
# tests' own files, which no fuzzer runs, are compiled without it.
#
# halvane_fuzz_target(NAME SOURCES src... LIBRARIES lib... [RUNS n] [MAX_LEN bytes])
# builds NAME from the sources, with the seed corpus in the folder corpus/NAME
# beside the caller, and adds the test fuzz_NAME: n runs over a fresh copy of
# the seeds, the first finding failing it. scripts/fuzz-bench.sh runs every
# target for as long as it is given.

option(HALVANE_FUZZ "Build the libFuzzer targets and run each for a bounded number of runs as a test" OFF)

if(HALVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT HALVANE_SANITIZE MATCHES "address")
    message(FATAL_ERROR "HALVANE_FUZZ needs clang and HALVANE_SANITIZE with address (the sanitize preset)")
  endif()
endif()

# Adds coverage instrumentation to the project's libraries that TARGETS link, and theirs.
function(halvane_fuzz_instrument)
  set(seen "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending lib)
    if(NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(imported ${lib} IMPORTED)
    get_target_property(type ${lib} TYPE)
    if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
    get_target_property(deps ${lib} LINK_LIBRARIES)
    if(deps)
      list(APPEND pending ${deps})
    endif()
  endwhile()
endfunction()

function(halvane_fuzz_target name)
  if(NOT HALVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 fuzz "" "RUNS;MAX_LEN" "SOURCES;LIBRARIES")
  if(NOT fuzz_RUNS)
    set(fuzz_RUNS 20000)
  endif()
  if(NOT fuzz_MAX_LEN)
    set(fuzz_MAX_LEN 4096)
  endif()
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz target ${name}: no seed corpus in ${corpus}")
  endif()
  add_executable(${name} ${fuzz_SOURCES})
  target_link_libraries(${name} PRIVATE ${fuzz_LIBRARIES} halvane_warnings)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY HALVANE_FUZZ_LIBRARIES ${fuzz_LIBRARIES})
  set_property(GLOBAL APPEND PROPERTY HALVANE_FUZZ_TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY HALVANE_FUZZ_CORPORA ${corpus})
  set_property(GLOBAL APPEND PROPERTY HALVANE_FUZZ_MAX_LENS ${fuzz_MAX_LEN})
  # New inputs go into a scratch folder; the seeds in the repository stay as they are.
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz-work/${name})
  add_test(NAME fuzz_${name}
    COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && exec \"$2\" -runs=$3 -max_len=$4 -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=\"$1/\" \"$1\" \"$5\""
            sh ${work} $<TARGET_FILE:${name}> ${fuzz_RUNS} ${fuzz_MAX_LEN} ${corpus})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# Writes the list of targets, their corpora and input bounds for scripts/fuzz-bench.sh.
function(halvane_fuzz_manifest)
  if(NOT HALVANE_FUZZ)
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY HALVANE_FUZZ_LIBRARIES)
  halvane_fuzz_instrument(${libraries})
  get_property(targets GLOBAL PROPERTY HALVANE_FUZZ_TARGETS)
  get_property(corpora GLOBAL PROPERTY HALVANE_FUZZ_CORPORA)
  get_property(lens GLOBAL PROPERTY HALVANE_FUZZ_MAX_LENS)
  set(lines "")
  foreach(target corpus len IN ZIP_LISTS targets corpora lens)
    string(APPEND lines "${target} $<TARGET_FILE:${target}> ${len} ${corpus}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${lines}")
  add_custom_target(halvane_fuzz_targets DEPENDS ${targets})
endfunction()
