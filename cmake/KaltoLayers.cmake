# Each layer's include path shows only its own folder: a folder of the build tree holds one link,
# named after the layer, to the layer's sources. A layer sees another layer's headers only by
# linking that layer, so an include that runs up a layer (codec/ including link/, records/
# including interface/) does not compile. tests/check_layers.py checks the same by reading the
# sources.
function(kalto_layer_includes target folder)
  set(view ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${view})
  if(NOT EXISTS ${view}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${view})
endfunction()
