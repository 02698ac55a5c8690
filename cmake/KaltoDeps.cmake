# Header-only and test dependencies, all from the distribution's packages.
# nlohmann-json is header only: the cross build uses the same headers.
find_path(KALTO_NLOHMANN_INCLUDE nlohmann/json.hpp
  PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(kalto_json_headers INTERFACE)
target_include_directories(kalto_json_headers SYSTEM INTERFACE ${KALTO_NLOHMANN_INCLUDE})

find_path(KALTO_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(KALTO_CLI11_INCLUDE)
  add_library(kalto_cli11_headers INTERFACE)
  target_include_directories(kalto_cli11_headers SYSTEM INTERFACE ${KALTO_CLI11_INCLUDE})
endif()

if(KALTO_TESTS)
  if(CMAKE_CROSSCOMPILING)
    # The googletest package ships its sources; build them with the cross compiler.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
