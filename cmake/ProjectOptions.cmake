# Compiler settings shared by every target of the project.

if(RB_SANITIZE AND RB_FUZZ)
  message(FATAL_ERROR "RB_SANITIZE and RB_FUZZ are separate builds")
endif()

if(RB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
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
