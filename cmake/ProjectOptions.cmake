# Compiler settings shared by every target of the project.

set(rb_sanitizer_builds 0)
foreach(option RB_SANITIZE RB_FUZZ RB_TSAN)
  if(${option})
    math(EXPR rb_sanitizer_builds "${rb_sanitizer_builds} + 1")
  endif()
endforeach()
if(rb_sanitizer_builds GREATER 1)
  message(FATAL_ERROR "RB_SANITIZE, RB_FUZZ and RB_TSAN are separate builds")
endif()

# GCC's "undefined" leaves out float-cast-overflow: a float or double
# converted to an integer type that cannot hold it must fail the build's tests.
if(RB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                      -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# The ThreadSanitizer build. RB_TSAN tells the code: the image primitives then
# run OpenCV's parallel loops on threads of our own, which the sanitizer sees,
# and the multi-versioned kernels are built in their plain form, since their
# resolvers run before the sanitizer is set up.
if(RB_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_compile_definitions(RB_TSAN=1)
  add_link_options(-fsanitize=thread)
endif()

# The fuzz build: every target carries the fuzzer's coverage hooks; only the
# fuzz targets link libFuzzer itself (Fuzzing.cmake).
if(RB_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "RB_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings are errors for the project's own code. Third-party headers are
# included as SYSTEM so their warnings stay out of the way.
function(rb_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wimplicit-fallthrough -Wformat=2 -Wformat-security
    -Wno-unused-parameter -Werror)
endfunction()

# Files are written and parsed in the "C" locale whatever the process locale;
# nothing here may depend on LC_NUMERIC, so no extra flag is needed.

# Assertion lines name a source file as it lies in the source tree
# ("MCHostLib/MCHost.cpp"), not by the path of the machine that built it.
# Ninja hands sources below the build folder's parent by relative paths
# ("../../MCHostLib/MCHost.cpp"), others by absolute ones: both are mapped.
add_compile_options("-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")
file(RELATIVE_PATH rb_source_from_build "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
string(REGEX REPLACE "/+$" "" rb_source_from_build "${rb_source_from_build}")
if(rb_source_from_build)
  add_compile_options("-fmacro-prefix-map=${rb_source_from_build}/=")
endif()
