# What Linux consumers get from `cmake --install`: the library, the header, a pkg-config file
# and a CMake package (find_package(kaltodrv) -> kaltodrv::kaltodrv). Windows hosts use the DLL
# with build/win32/lib/libkaltodrv.dll.a (mingw) or kaltodrv.lib (MSVC).
if(WIN32)
  return()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(KALTO_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kaltodrv)
file(RELATIVE_PATH KALTO_CONFIG_TO_PREFIX /${KALTO_CONFIG_DIR} /)
file(RELATIVE_PATH KALTO_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
install(TARGETS kaltodrv LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/kaltodrv.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/kaltodrv.pc.in ${CMAKE_BINARY_DIR}/kaltodrv.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kaltodrv.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
configure_file(${CMAKE_SOURCE_DIR}/cmake/kaltodrvConfig.cmake.in ${CMAKE_BINARY_DIR}/kaltodrvConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kaltodrvConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kaltodrvConfig.cmake ${CMAKE_BINARY_DIR}/kaltodrvConfigVersion.cmake
        DESTINATION ${KALTO_CONFIG_DIR})
