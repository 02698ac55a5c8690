# The dependencies, found through their CMake packages (the distribution's: nlohmann-json3-dev,
# libcli11-dev, libgtest-dev or googletest).
find_package(nlohmann_json 3 CONFIG REQUIRED)
find_package(CLI11 CONFIG QUIET)

# Header-only packages for a target. Natively the package's own target; the cross build uses the
# same headers, but the package's include folder is the host's /usr/include, which would show the
# cross compiler the host's system headers too: there the package's folder is linked into a
# folder of its own under the build tree.
set(KALTO_DEPS_INCLUDE ${CMAKE_BINARY_DIR}/deps/include)
function(kalto_header_package name package_target folder)
  add_library(${name} INTERFACE)
  if(NOT CMAKE_CROSSCOMPILING)
    target_link_libraries(${name} INTERFACE ${package_target})
    return()
  endif()
  get_target_property(dirs ${package_target} INTERFACE_INCLUDE_DIRECTORIES)
  foreach(dir ${dirs})
    if(EXISTS ${dir}/${folder} AND NOT EXISTS ${KALTO_DEPS_INCLUDE}/${folder})
      file(MAKE_DIRECTORY ${KALTO_DEPS_INCLUDE})
      file(CREATE_LINK ${dir}/${folder} ${KALTO_DEPS_INCLUDE}/${folder} SYMBOLIC)
    endif()
  endforeach()
  if(NOT EXISTS ${KALTO_DEPS_INCLUDE}/${folder})
    message(FATAL_ERROR "${package_target}: no ${folder}/ in ${dirs}")
  endif()
  target_include_directories(${name} SYSTEM INTERFACE ${KALTO_DEPS_INCLUDE})
endfunction()

kalto_header_package(kalto_json_headers nlohmann_json::nlohmann_json nlohmann)
if(TARGET CLI11::CLI11)
  kalto_header_package(kalto_cli11_headers CLI11::CLI11 CLI)
endif()

if(KALTO_TESTS)
  if(CMAKE_CROSSCOMPILING)
    # No googletest built for the target system is packaged: the sources the distribution ships
    # (package googletest) are built here with the cross compiler.
    find_path(KALTO_GOOGLETEST_SOURCES NAMES googletest/include/gtest/gtest.h
              PATHS /usr/src/googletest NO_CMAKE_FIND_ROOT_PATH REQUIRED
              DOC "googletest's source tree, built for the cross build")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    kalto_third_party_begin()
    add_subdirectory(${KALTO_GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    kalto_third_party_end()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
