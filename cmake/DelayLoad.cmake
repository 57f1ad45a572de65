# Delay-load import libraries for the system DLLs the programs use that are
# not KnownDLLs (cmake/KnownDlls.cmake). They take the place of mingw's import
# libraries of the same name (libcrypt32.a, ...), so every target that links
# "crypt32" (libcurl's Schannel included) calls it through the delay-load
# helper: the DLL is loaded at the first call, by our helper
# (system/DelayLoadHelper.cpp) and from System32 only, instead of by the
# loader from the program's folder before any of our code runs. A DLL or an
# export missing there fails that call; the program goes on.
set(TAVRIN_DELAY_LOADED_DLLS bcrypt crypt32 iphlpapi netapi32 secur32 comctl32 gdiplus oleacc)

set(delayDir ${CMAKE_BINARY_DIR}/delayimp)
set(TAVRIN_DELAY_IMPORT_LIBRARIES "")
file(MAKE_DIRECTORY ${delayDir})
find_program(TAVRIN_NM NAMES i686-w64-mingw32-nm REQUIRED)
find_program(TAVRIN_DLLTOOL NAMES i686-w64-mingw32-dlltool REQUIRED)
foreach(name IN LISTS TAVRIN_DELAY_LOADED_DLLS)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${name}.a
                  OUTPUT_VARIABLE importLib OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${importLib}")
    message(FATAL_ERROR "no import library lib${name}.a in the toolchain")
  endif()
  # The exports are the __imp__ symbols of mingw's import library. The
  # names imported keep their stdcall decoration ("GdipFree@4", given as the
  # import name after "=="; dlltool would otherwise drop it): our
  # delay-load helper (system/DelayLoadHelper.cpp) looks the function up
  # without it and takes the argument size from it, so that a call to a
  # missing DLL or export can fail and return instead of ending the process.
  execute_process(COMMAND ${TAVRIN_NM} -g --defined-only ${importLib}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE nmResult)
  string(REGEX MATCHALL "__imp__[A-Za-z0-9_@?$]+" imports "${symbols}")
  list(REMOVE_DUPLICATES imports)
  if(NOT nmResult EQUAL 0 OR NOT imports)
    message(FATAL_ERROR "no exports read from ${importLib}")
  endif()
  set(def "LIBRARY ${name}.dll\nEXPORTS\n")
  foreach(symbol IN LISTS imports)
    string(REGEX REPLACE "^__imp__" "" export "${symbol}")
    string(APPEND def "  ${export} == ${export}\n")
  endforeach()
  file(WRITE ${delayDir}/${name}.def "${def}")
  execute_process(COMMAND ${TAVRIN_DLLTOOL} -d ${delayDir}/${name}.def -D ${name}.dll
                          --output-delaylib ${delayDir}/lib${name}.a
                  RESULT_VARIABLE dlltoolResult ERROR_VARIABLE dlltoolError)
  if(NOT dlltoolResult EQUAL 0)
    message(FATAL_ERROR "dlltool failed for ${name}: ${dlltoolError}")
  endif()
  list(APPEND TAVRIN_DELAY_IMPORT_LIBRARIES ${delayDir}/lib${name}.a)
endforeach()
# Searched before the toolchain's own library folder.
link_directories(BEFORE ${delayDir})
