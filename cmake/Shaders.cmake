# Shader records embedded from GLSL files kept beside the code.
#
# rb_embed_shaders(<var> NAME <name> HEADER <include path> DIRECTORY <dir>
#                  [NAMESPACE <ns>] SHADERS <file>... [INCLUDES <file>...])
#
# Every shader file <Name>.vert or <Name>.frag becomes the record ss<Name>
# (GPUHelper::ShaderStruct) with pData<Name>, nSize<Name> and nHash<Name>:
# the text, its byte count (stored size = text size) and its 64-bit FNV-1a
# hash. A line #include "file" inside a shader is replaced by that file from
# INCLUDES. The generated header is reached as HEADER below the generated
# include root (rb_shader_include_dir); the table <name>Table lists every
# record. The generated sources are appended to <var>.
set(RB_SHADER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedShaders.cmake)
set(rb_shader_include_dir ${CMAKE_BINARY_DIR}/generated)

function(rb_embed_shaders var)
  cmake_parse_arguments(S "" "NAME;HEADER;DIRECTORY;NAMESPACE" "SHADERS;INCLUDES" ${ARGN})
  get_filename_component(header_dir ${S_HEADER} DIRECTORY)
  set(out_h ${rb_shader_include_dir}/${S_HEADER})
  set(out_cpp ${rb_shader_include_dir}/${header_dir}/${S_NAME}.cpp)
  set(deps "")
  foreach(f IN LISTS S_SHADERS S_INCLUDES)
    list(APPEND deps ${S_DIRECTORY}/${f})
  endforeach()
  string(REPLACE ";" "|" shaders_arg "${S_SHADERS}")
  add_custom_command(
    OUTPUT ${out_h} ${out_cpp}
    COMMAND ${CMAKE_COMMAND}
      -DNAME=${S_NAME} -DNAMESPACE=${S_NAMESPACE} -DHEADER=${S_HEADER}
      -DDIRECTORY=${S_DIRECTORY} -DSHADERS=${shaders_arg}
      -DOUT_H=${out_h} -DOUT_CPP=${out_cpp}
      -P ${RB_SHADER_SCRIPT}
    DEPENDS ${deps} ${RB_SHADER_SCRIPT}
    COMMENT "Embedding shader records ${S_NAME}"
    VERBATIM)
  set(${var} ${${var}} ${out_h} ${out_cpp} PARENT_SCOPE)
endfunction()
