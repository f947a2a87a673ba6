# The engine's resources (window layouts, logo, local help), copied into a
# bundle's Contents/Resources. Copies follow edits of the sources.
set(RB_ENGINE_RESOURCE_FILES Info.nib Update.nib GPUInfo.nib logo.png ContextMap.xml index.html)

function(rb_copy_engine_resources bundle_dir)
  foreach(file IN LISTS RB_ENGINE_RESOURCE_FILES)
    configure_file(${PROJECT_SOURCE_DIR}/Services/Resources/${file}
                   ${bundle_dir}/Contents/Resources/${file} COPYONLY)
  endforeach()
endfunction()
