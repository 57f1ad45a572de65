# The layers of the code base, each one library, linked bottom-up:
#   resources/ProductInfo.h  (product_info, header only)
#   system/   <- client/, ui/ (the glue; the toolkit DLL too)
#   installer/, uninstaller/ on top.
# A layer sees its own headers and those of the layers it links, nothing else:
# each library publishes an include root of its own that holds only a link to
# its folder, so an include against the order ("client/..." from system/)
# finds no file and fails to build.

# Gives `target` the include root of `folder` (a folder of the source tree,
# such as "system") as its PUBLIC include directory.
function(tavrin_layer_includes target folder)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${folder})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# add_library(NAME STATIC SOURCES...) for the layer in this folder, with its
# include root. Link the layers below with target_link_libraries(... PUBLIC).
function(tavrin_add_layer target)
  add_library(${target} STATIC ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  tavrin_layer_includes(${target} ${folder})
endfunction()
