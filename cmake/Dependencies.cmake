# libcurl and jsoncpp come from Debian's source packages, built for mingw by
# scripts/bootstrap into TAVRIN_DEPS_PREFIX; GoogleTest from /usr/src/googletest.
if(NOT TAVRIN_DEPS_PREFIX)
  message(FATAL_ERROR "TAVRIN_DEPS_PREFIX is not set: run scripts/bootstrap and configure through scripts/build")
endif()

find_path(CURL_INCLUDE_DIR curl/curl.h PATHS ${TAVRIN_DEPS_PREFIX}/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_library(CURL_LIBRARY_FILE NAMES libcurl.a curl PATHS ${TAVRIN_DEPS_PREFIX}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(deps_curl INTERFACE)
target_include_directories(deps_curl SYSTEM INTERFACE ${CURL_INCLUDE_DIR})
target_compile_definitions(deps_curl INTERFACE CURL_STATICLIB)
target_link_libraries(deps_curl INTERFACE ${CURL_LIBRARY_FILE}
  ws2_32 crypt32 bcrypt advapi32 secur32 normaliz wldap32 iphlpapi)

find_path(JSONCPP_INCLUDE_DIR json/json.h PATHS ${TAVRIN_DEPS_PREFIX}/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_library(JSONCPP_LIBRARY_FILE NAMES libjsoncpp.a jsoncpp PATHS ${TAVRIN_DEPS_PREFIX}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(deps_jsoncpp INTERFACE)
target_include_directories(deps_jsoncpp SYSTEM INTERFACE ${JSONCPP_INCLUDE_DIR})
target_link_libraries(deps_jsoncpp INTERFACE ${JSONCPP_LIBRARY_FILE})

set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian googletest package)")
