# Script mode: writes the header and the source of one shader-record table.
# Inputs: NAME, NAMESPACE, HEADER, DIRECTORY, SHADERS (|-separated), OUT_H,
# OUT_CPP. See rb_embed_shaders in Shaders.cmake.
string(REPLACE "|" ";" shader_list "${SHADERS}")

function(read_shader path out)
  file(READ ${path} text)
  # One level of includes is enough for the shared preludes.
  string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
  foreach(inc IN LISTS includes)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" inc_file "${inc}")
    if(NOT EXISTS ${DIRECTORY}/${inc_file})
      message(FATAL_ERROR "${path}: missing include ${inc_file}")
    endif()
    file(READ ${DIRECTORY}/${inc_file} inc_text)
    string(REPLACE "${inc}\n" "${inc_text}" text "${text}")
  endforeach()
  if(text MATCHES "#include")
    message(FATAL_ERROR "${path}: nested includes are not supported")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(decls "")
set(defs "")
set(table "")
foreach(file IN LISTS shader_list)
  get_filename_component(base ${file} NAME_WE)
  get_filename_component(ext ${file} EXT)
  if(ext STREQUAL ".vert")
    set(stage "true")
  elseif(ext STREQUAL ".frag")
    set(stage "false")
  else()
    message(FATAL_ERROR "${file}: a shader is a .vert or a .frag file")
  endif()
  read_shader(${DIRECTORY}/${file} text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n\"\n    \"" text "${text}")
  string(APPEND decls
    "extern char const pData${base}[];\n"
    "extern int const nSize${base};\n"
    "extern long long const nHash${base};\n"
    "extern GPUHelper::ShaderStruct const ss${base};\n")
  string(APPEND defs
    "char const pData${base}[] =\n    \"${text}\";\n"
    "int const nSize${base} = static_cast<int>(sizeof(pData${base}) - 1);\n"
    "namespace { constexpr long long k${base}Hash = ShaderRecordHash(pData${base}, sizeof(pData${base}) - 1); }\n"
    "long long const nHash${base} = k${base}Hash;\n"
    "GPUHelper::ShaderStruct const ss${base} = {pData${base}, nSize${base}, nSize${base}, k${base}Hash};\n\n")
  string(APPEND table "    {\"ss${base}\", ${stage}, &ss${base}},\n")
endforeach()

if(NAMESPACE)
  set(open_ns "namespace ${NAMESPACE} {\n\n")
  set(close_ns "\n}  // namespace ${NAMESPACE}\n")
else()
  set(open_ns "")
  set(close_ns "")
endif()

string(CONCAT h
  "// Generated from the shader list by the build; edit the shader files.\n#pragma once\n\n"
  "#include \"Common/OpenGLHelpers/GPUHelper.h\"\n\n"
  "${open_ns}${decls}\n"
  "struct ${NAME}Entry {\n    char const* name;\n    bool vertex;\n    GPUHelper::ShaderStruct const* record;\n};\n"
  "extern ${NAME}Entry const ${NAME}Table[];\n"
  "extern unsigned const ${NAME}Count;\n${close_ns}")
string(CONCAT cpp
  "// Generated from the shader list by the build; edit the shader files.\n"
  "#include \"${HEADER}\"\n\n#include \"Common/OpenGLHelpers/ShaderRecord.h\"\n\n"
  "${open_ns}${defs}"
  "${NAME}Entry const ${NAME}Table[] = {\n${table}};\n"
  "unsigned const ${NAME}Count = sizeof(${NAME}Table) / sizeof(${NAME}Table[0]);\n${close_ns}")

# Rewrite only on change so that dependants do not rebuild needlessly.
foreach(pair "OUT_H;h" "OUT_CPP;cpp")
  list(GET pair 0 path_var)
  list(GET pair 1 text_var)
  set(old "")
  if(EXISTS ${${path_var}})
    file(READ ${${path_var}} old)
  endif()
  if(NOT old STREQUAL "${${text_var}}")
    file(WRITE ${${path_var}} "${${text_var}}")
  endif()
endforeach()
