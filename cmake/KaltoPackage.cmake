# Packages of the install components (cmake/KaltoInstall.cmake), all with the project's version;
# scripts/package.sh runs cpack in each build and collects the files in dist/.
#   Linux:   Debian packages libkaltodrv1 (runtime), libkaltodrv-dev (dev), kalto-tools (tools)
#   Windows: one zip of every component, kaltodrv-VERSION-win32.zip or kaltodrv-VERSION-win64.zip
set(CPACK_PACKAGE_NAME kaltodrv)
set(CPACK_PACKAGE_VENDOR kaltodrv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(KALTO_PACKAGE_CONTACT "kaltodrv maintainers <maintainers@kaltodrv.invalid>" CACHE STRING
    "Maintainer named in the packages")
set(CPACK_PACKAGE_CONTACT ${KALTO_PACKAGE_CONTACT})
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL runtime dev tools)
# The first line is the summary; the others the long description.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "label scale driver library
Connects to retail price-computing label scales over a serial line or UDP and exchanges items,
hotkeys, messages, nutrition tables, sales and the live weight with them.")
set(CPACK_DEBIAN_DEV_DESCRIPTION "label scale driver library: development files
The header kaltodrv.h, the pkg-config file (kaltodrv), the CMake package
(find_package(kaltodrv) gives kaltodrv::kaltodrv), host samples, bindings and documentation.")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "kalto and kalto-sim, tools for label scales
kalto pushes items, hotkeys, messages and nutrition to label scales and pulls sales, items and
messages; kalto agent and kalto hq connect the stores of a chain and its head office over an
MQTT broker; kalto-sim is a simulated scale for trying things without one.")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_FILE_NAME kaltodrv-${PROJECT_VERSION}-win${KALTO_WINDOWS_BITS})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
  # Dependencies on the system's libraries come from dpkg-shlibdeps; on our own, from here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkaltodrv1)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkaltodrv-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libkaltodrv1 (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kalto-tools)
  # kalto runs over the library's handle API (libkaltodrv.so.1); the broker client, SQLite and
  # libcrypto of kalto agent and hq come from dpkg-shlibdeps.
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libkaltodrv1 (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
endif()
include(CPack)
