# The installer package folder ($build/package): Install.exe beside its layout
# folder "Install\TavrinIP" and the product tree "Ventaro". Folders add what
# they contribute with tavrin_package_add; the target setup_package lays it out.
#
# Programs and DLLs are shipped stripped: users download them. Their debug
# information stays in the build tree, in $build/package-debug/<DEST>.debug,
# and each shipped file names its debug file in a .gnu_debuglink section, so
# that a crash address of the shipped file still reads as file and line
# (README, "Reading a crash address").

# tavrin_package_add(SOURCE DEST [DEPENDS target...])
# SOURCE: a file path or a generator expression such as $<TARGET_FILE:x>;
# DEST: the file's path relative to the package folder, with forward slashes.
function(tavrin_package_add source dest)
  cmake_parse_arguments(P "" "" "DEPENDS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TAVRIN_PACKAGE_ITEMS "${source}|${dest}")
  if(P_DEPENDS)
    set_property(GLOBAL APPEND PROPERTY TAVRIN_PACKAGE_DEPS ${P_DEPENDS})
  endif()
endfunction()

function(tavrin_make_package)
  set(root ${CMAKE_BINARY_DIR}/package)
  set(debugRoot ${CMAKE_BINARY_DIR}/package-debug)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy of the mingw toolchain not found: the package cannot be stripped")
  endif()
  get_property(items GLOBAL PROPERTY TAVRIN_PACKAGE_ITEMS)
  get_property(deps GLOBAL PROPERTY TAVRIN_PACKAGE_DEPS)
  set(commands COMMAND ${CMAKE_COMMAND} -E rm -rf ${root} ${debugRoot})
  foreach(item IN LISTS items)
    string(FIND "${item}" "|" bar REVERSE)
    string(SUBSTRING "${item}" 0 ${bar} source)
    math(EXPR destStart "${bar} + 1")
    string(SUBSTRING "${item}" ${destStart} -1 dest)
    get_filename_component(destDir "${root}/${dest}" DIRECTORY)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory "${destDir}")
    if(dest MATCHES "\\.(exe|dll)$")
      set(debugFile "${debugRoot}/${dest}.debug")
      get_filename_component(debugDir "${debugFile}" DIRECTORY)
      # The debug file first: the link records its checksum.
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory "${debugDir}"
                           COMMAND ${TAVRIN_OBJCOPY} --only-keep-debug "${source}" "${debugFile}"
                           COMMAND ${TAVRIN_OBJCOPY} --strip-all "--add-gnu-debuglink=${debugFile}"
                                   "${source}" "${root}/${dest}")
    else()
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${root}/${dest}")
    endif()
  endforeach()
  add_custom_target(setup_package ALL ${commands} VERBATIM)
  if(deps)
    add_dependencies(setup_package ${deps})
  endif()
endfunction()
