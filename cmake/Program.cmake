# Helpers that build the two flavours of the shared subsystems and the programs.

# Adds source files (relative to the calling folder) to the shared core that
# both programs compile.
function(tavrin_core_sources)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY TAVRIN_CORE_SOURCES ${abs})
  endforeach()
endfunction()

# Adds libraries that the shared core links against.
function(tavrin_core_link)
  set_property(GLOBAL APPEND PROPERTY TAVRIN_CORE_LIBS ${ARGN})
endfunction()

# core_installer and core_uninstaller: the same sources, each with its own
# TAVRIN_FLAVOUR_* definition (see system/Flavour.h).
function(tavrin_make_core_libraries)
  get_property(sources GLOBAL PROPERTY TAVRIN_CORE_SOURCES)
  get_property(libs GLOBAL PROPERTY TAVRIN_CORE_LIBS)
  foreach(flavour installer uninstaller)
    string(TOUPPER ${flavour} upper)
    add_library(core_${flavour} STATIC ${sources})
    target_include_directories(core_${flavour} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_definitions(core_${flavour} PUBLIC TAVRIN_FLAVOUR_${upper}=1)
    target_link_libraries(core_${flavour} PUBLIC ${libs}
      ole32 oleaut32 uuid shell32 shlwapi advapi32 user32 gdi32 comctl32 netapi32 iphlpapi ws2_32)
  endforeach()
endfunction()
