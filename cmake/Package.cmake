# The installer package folder ($build/package): Install.exe beside its layout
# folder "Install\TavrinIP" and the product tree "Ventaro". Folders add what
# they contribute with tavrin_package_add; tavrin_make_package lays it out in
# an order that lets a signed Install.exe vouch for every byte of the product:
#
#   1. setup_payload: the product tree and the layouts are staged in
#      $build/payload/stage (programs and DLLs stripped and, with
#      TAVRIN_SIGN_TOOL, signed), then the payload manifest is written from the
#      staged tree (scripts/lib/payload-manifest.py) into
#      $build/payload/PayloadManifest.txt;
#   2. Install.exe is linked with that manifest as a resource (Install.rc);
#   3. setup_package: the package folder is laid out from the staged payload,
#      then Install.exe and the XCGUI.dll beside it are stripped and signed
#      into it, Install.exe last of all.
#
# Programs and DLLs are shipped stripped: users download them. Their debug
# information stays in the build tree, in $build/package-debug/<DEST>.debug,
# and each shipped file names its debug file in a .gnu_debuglink section, so
# that a crash address of the shipped file still reads as file and line
# (README, "Reading a crash address").

# A program run as `<tool> <staged file>` on every staged .exe and .dll right
# after it is stripped; it signs the file in place. Empty: nothing is signed.
set(TAVRIN_SIGN_TOOL "" CACHE STRING "Program that signs a staged PE file in place (empty: unsigned package)")

# Where the payload manifest is written, for installer/ to embed.
set(TAVRIN_PAYLOAD_MANIFEST_DIR ${CMAKE_BINARY_DIR}/payload)
set(TAVRIN_PAYLOAD_MANIFEST ${TAVRIN_PAYLOAD_MANIFEST_DIR}/PayloadManifest.txt)

# The package's files that Install.exe's manifest does not cover: the
# installer itself and what sits beside it at the package's top.
function(tavrin_package_stage_of dest outVar)
  if(dest MATCHES "^Ventaro/" OR dest MATCHES "^Install/")
    set(${outVar} PAYLOAD PARENT_SCOPE)
  else()
    set(${outVar} INSTALLER PARENT_SCOPE)
  endif()
endfunction()

# tavrin_package_add(SOURCE DEST [DEPENDS target...])
# SOURCE: a file path or a generator expression such as $<TARGET_FILE:x>;
# DEST: the file's path relative to the package folder, with forward slashes.
# Files under "Ventaro/" and "Install/" are staged before Install.exe is
# linked; the rest (Install.exe, the XCGUI.dll beside it) after.
function(tavrin_package_add source dest)
  cmake_parse_arguments(P "" "" "DEPENDS" ${ARGN})
  tavrin_package_stage_of("${dest}" stage)
  set_property(GLOBAL APPEND PROPERTY TAVRIN_PACKAGE_ITEMS_${stage} "${source}|${dest}")
  if(P_DEPENDS)
    set_property(GLOBAL APPEND PROPERTY TAVRIN_PACKAGE_DEPS_${stage} ${P_DEPENDS})
  endif()
endfunction()

# The commands that stage `items` into `root`, appended to `outVar`.
function(tavrin_package_stage_commands items root debugRoot outVar)
  set(commands ${${outVar}})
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
      # Signed as it will ship: the manifest digests the signed bytes.
      if(TAVRIN_SIGN_TOOL)
        list(APPEND commands COMMAND ${TAVRIN_SIGN_TOOL} "${root}/${dest}")
      endif()
    else()
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${root}/${dest}")
    endif()
  endforeach()
  set(${outVar} ${commands} PARENT_SCOPE)
endfunction()

function(tavrin_make_package)
  set(root ${CMAKE_BINARY_DIR}/package)
  set(debugRoot ${CMAKE_BINARY_DIR}/package-debug)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy of the mingw toolchain not found: the package cannot be stripped")
  endif()
  # objcopy as the release runs it (a wrapper that fixes the time it stamps
  # into PE files) when the top-level project names one.
  if(NOT TAVRIN_OBJCOPY)
    set(TAVRIN_OBJCOPY ${CMAKE_OBJCOPY})
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  get_property(payloadItems GLOBAL PROPERTY TAVRIN_PACKAGE_ITEMS_PAYLOAD)
  get_property(payloadDeps GLOBAL PROPERTY TAVRIN_PACKAGE_DEPS_PAYLOAD)
  get_property(installerItems GLOBAL PROPERTY TAVRIN_PACKAGE_ITEMS_INSTALLER)
  get_property(installerDeps GLOBAL PROPERTY TAVRIN_PACKAGE_DEPS_INSTALLER)
  if("Install" IN_LIST payloadDeps)
    message(FATAL_ERROR "Install.exe carries the payload's manifest: it cannot be part of the payload")
  endif()

  # The payload is staged apart and copied into the package by setup_package,
  # so that the package folder is only ever laid out whole: a build of
  # Install.exe alone never leaves a package whose Install.exe and product
  # tree disagree. Every build lays both out again, so that a file no longer
  # added does not linger.
  set(payloadRoot ${TAVRIN_PAYLOAD_MANIFEST_DIR}/stage)
  set(payloadDebugRoot ${TAVRIN_PAYLOAD_MANIFEST_DIR}/stage-debug)
  set(payloadCommands COMMAND ${CMAKE_COMMAND} -E rm -rf ${payloadRoot} ${payloadDebugRoot}
                      COMMAND ${CMAKE_COMMAND} -E make_directory ${payloadRoot}/Ventaro)
  tavrin_package_stage_commands("${payloadItems}" ${payloadRoot} ${payloadDebugRoot} payloadCommands)
  list(APPEND payloadCommands
       COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/lib/payload-manifest.py
               ${payloadRoot}/Ventaro ${TAVRIN_PAYLOAD_MANIFEST})
  # The manifest is a byproduct rewritten only when it changes, so that
  # Install.exe is linked again only then.
  add_custom_target(setup_payload ALL ${payloadCommands}
                    BYPRODUCTS ${TAVRIN_PAYLOAD_MANIFEST}
                    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/lib/payload-manifest.py
                    VERBATIM)
  if(payloadDeps)
    add_dependencies(setup_payload ${payloadDeps})
  endif()
  add_dependencies(Install setup_payload)

  # Install.exe last: whatever signs the package signs it after everything
  # its manifest and its folder hold.
  set(installExe)
  foreach(item IN LISTS installerItems)
    if(item MATCHES "\\|Install\\.exe$")
      list(APPEND installExe "${item}")
    endif()
  endforeach()
  list(REMOVE_ITEM installerItems ${installExe})
  list(APPEND installerItems ${installExe})
  set(installerCommands COMMAND ${CMAKE_COMMAND} -E rm -rf ${root} ${debugRoot}
                        COMMAND ${CMAKE_COMMAND} -E copy_directory ${payloadRoot} ${root}
                        COMMAND ${CMAKE_COMMAND} -E make_directory ${payloadDebugRoot}
                        COMMAND ${CMAKE_COMMAND} -E copy_directory ${payloadDebugRoot} ${debugRoot})
  tavrin_package_stage_commands("${installerItems}" ${root} ${debugRoot} installerCommands)
  add_custom_target(setup_package ALL ${installerCommands} VERBATIM)
  add_dependencies(setup_package setup_payload)
  if(installerDeps)
    add_dependencies(setup_package ${installerDeps})
  endif()
endfunction()
