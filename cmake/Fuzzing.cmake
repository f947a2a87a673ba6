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
# the reader's own cap). libFuzzer starts with short inputs and lets them
# grow; without it, inputs stay within 4096 bytes or the largest seed.
#
# Seeds larger than RB_FUZZ_LARGE_SEED bytes (a document at a file's cap) are
# not fuzzed from: libFuzzer would let every mutation grow to the largest
# input of its corpus at once, and a minute spent on such inputs reaches a
# fraction of the code. They are run once each in the test fuzz_<name>_seeds.
set(RB_FUZZ_LARGE_SEED 65536)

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
  # The small ones are fuzzed from a copy in the build folder.
  set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  set(findings ${CMAKE_BINARY_DIR}/fuzz-findings/${name})
  set(small ${CMAKE_BINARY_DIR}/fuzz-seeds/${name})
  file(REMOVE_RECURSE ${small})
  file(MAKE_DIRECTORY ${work} ${findings} ${small})
  file(GLOB seed_files CONFIGURE_DEPENDS ${seeds}/*)
  set(large "")
  foreach(seed ${seed_files})
    file(SIZE ${seed} bytes)
    if(bytes GREATER RB_FUZZ_LARGE_SEED)
      list(APPEND large ${seed})
    else()
      get_filename_component(seed_name ${seed} NAME)
      configure_file(${seed} ${small}/${seed_name} COPYONLY)
    endif()
  endforeach()

  set(options "")
  if(F_MAX_LEN)
    list(APPEND options -max_len=${F_MAX_LEN})
  endif()
  add_test(NAME ${exe}
    COMMAND ${exe} -max_total_time=${RB_FUZZ_SECONDS} -timeout=10 -print_final_stats=1 ${options}
            -dict=${dict} -artifact_prefix=${findings}/ ${work} ${small})
  math(EXPR limit "${RB_FUZZ_SECONDS} + 120")
  set_tests_properties(${exe} PROPERTIES LABELS fuzz TIMEOUT ${limit})
  if(large)
    add_test(NAME ${exe}_seeds COMMAND ${exe} -timeout=10 ${options} -artifact_prefix=${findings}/ ${large})
    set_tests_properties(${exe}_seeds PROPERTIES LABELS fuzz TIMEOUT 120)
  endif()
endfunction()
