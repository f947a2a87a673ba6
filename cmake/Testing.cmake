# Test helpers: every test executable runs through tests/support's main,
# which points HOME, VARNOOK_SYSTEM_ROOT and the caches at a fresh temporary
# folder so that no test writes into the real user or machine folders.

enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# The test executables of the ThreadSanitizer run (THREADS below).
add_custom_target(threads_tests)

# rb_add_gtest(<name> SOURCES ... [LIBS ...] [THREADS [TSAN_FILTER <filter>]] [RESOURCE_LOCK <lock>]
#              [ENVIRONMENT ...])
#
# THREADS: the tests run code on more than one thread. They get the label
# "threads", and the ThreadSanitizer build (-DRB_TSAN=ON) builds and runs
# only these (target threads_tests, then ctest -L threads); any report fails
# the test. TSAN_FILTER (a --gtest_filter) keeps only some of the cases in
# that build, e.g. "-*GPU*" for cases whose time goes to Mesa.
function(rb_add_gtest name)
  cmake_parse_arguments(T "THREADS" "RESOURCE_LOCK;TIMEOUT;TSAN_FILTER" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  rb_warnings(${name})
  # The test framework's headers dominate the compile time of a test file:
  # every test reuses one precompiled header. Position independence is left
  # to the compiler's default so the flags match the header's.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_precompile_headers(${name} REUSE_FROM rb_test_pch)
  target_link_libraries(${name} PRIVATE rb_test_support ${T_LIBS} GTest::gtest GTest::gmock)
  set(props "")
  if(T_THREADS)
    list(APPEND props LABELS threads)
    add_dependencies(threads_tests ${name})
  elseif(RB_TSAN)
    # Still a target, so that the lines that add to it keep working.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  list(APPEND props TIMEOUT ${T_TIMEOUT})
  set(filter "")
  if(RB_TSAN AND T_TSAN_FILTER)
    set(filter TEST_FILTER ${T_TSAN_FILTER})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST ${filter} PROPERTIES ${props})
endfunction()
