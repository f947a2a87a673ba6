# Compiler settings shared by every target of the project.

if(RB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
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
