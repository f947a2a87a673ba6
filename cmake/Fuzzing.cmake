# Fuzz targets: libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer,
# one per parser of outside input. Built only with -DRB_FUZZ=ON, which needs
# clang; the whole build is then instrumented (ProjectOptions.cmake), so the
# fuzzer follows the coverage of our code as well as of the target's.
#
# Adding a target for a new parser takes four things:
#   fuzz/<name>.cpp       LLVMFuzzerTestOneInput; a broken round trip aborts
#                         (RB_FUZZ_CHECK in fuzz/FuzzCheck.h)
#   fuzz/<name>.dict      the format's tokens, one "token" per line
#   fuzz/corpus/<name>/   a few valid files written by the system itself
#   rb_add_fuzzer(<name> LIBS <libraries>) in fuzz/CMakeLists.txt
# It builds fuzz_<name> (all of them: the target "fuzzers") and the CTest test
# fuzz_<name>, label "fuzz", which fuzzes for RB_FUZZ_SECONDS. New inputs go
# to fuzz-corpus/<name>/ in the build folder, findings to
# fuzz-findings/<name>/ (the reproducing input, named crash-..., leak-...).

set(RB_FUZZ_SECONDS 60 CACHE STRING "Seconds each fuzz test runs for")

add_custom_target(fuzzers)

# rb_add_fuzzer(<name> [SOURCES <extra file>...] LIBS <library>... [MAX_LEN <bytes>])
#
# MAX_LEN: the largest input, for a parser whose files may be large (give it
# the reader's own cap). libFuzzer still starts with short inputs and lets
# them grow; without it, inputs stay within 4096 bytes or the largest seed.
function(rb_add_fuzzer name)
  cmake_parse_arguments(F "" "MAX_LEN" "SOURCES;LIBS" ${ARGN})
  set(dict ${CMAKE_CURRENT_SOURCE_DIR}/${name}.dict)
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  foreach(needed ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp ${dict} ${seeds})
    if(NOT EXISTS ${needed})
      message(FATAL_ERROR "fuzz target ${name}: ${needed} is missing")
    endif()
  endforeach()

  set(exe fuzz_${name})
  add_executable(${exe} ${name}.cpp ${F_SOURCES})
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${exe} PRIVATE ${F_LIBS})
  target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
  rb_warnings(${exe})
  add_dependencies(fuzzers ${exe})

  # The seeds stay read-only: libFuzzer writes into the first folder only.
  set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  set(findings ${CMAKE_BINARY_DIR}/fuzz-findings/${name})
  file(MAKE_DIRECTORY ${work} ${findings})
  set(options "")
  if(F_MAX_LEN)
    list(APPEND options -max_len=${F_MAX_LEN})
  endif()
  add_test(NAME ${exe}
    COMMAND ${exe} -max_total_time=${RB_FUZZ_SECONDS} -timeout=10 -print_final_stats=1 ${options}
            -dict=${dict} -artifact_prefix=${findings}/ ${work} ${seeds})
  math(EXPR limit "${RB_FUZZ_SECONDS} + 120")
  set_tests_properties(${exe} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()
