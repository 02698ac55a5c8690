# The CMake package of the library, for find_package(kaltodrv) in a host's build: the exported
# target kaltodrv::kaltodrv (its file names, the SONAME and the import library as the build made
# them), the config file and the version file, all in the dev component.
#   kalto_cmake_package(LIBRARY_DIR RUNTIME_DIR INCLUDE_DIR CONFIG_DIR), each relative to the prefix
include(CMakePackageConfigHelpers)
function(kalto_cmake_package library_dir runtime_dir include_dir config_dir)
  install(TARGETS kaltodrv EXPORT kaltodrvTargets
          LIBRARY DESTINATION ${library_dir} COMPONENT runtime NAMELINK_COMPONENT dev
          RUNTIME DESTINATION ${runtime_dir} COMPONENT runtime
          ARCHIVE DESTINATION ${library_dir} COMPONENT dev
          INCLUDES DESTINATION ${include_dir})
  install(EXPORT kaltodrvTargets NAMESPACE kaltodrv:: DESTINATION ${config_dir} COMPONENT dev)
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kaltodrvConfig.cmake.in
                                ${CMAKE_BINARY_DIR}/package/kaltodrvConfig.cmake INSTALL_DESTINATION ${config_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/kaltodrvConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/package/kaltodrvConfig.cmake ${CMAKE_BINARY_DIR}/package/kaltodrvConfigVersion.cmake
          DESTINATION ${config_dir} COMPONENT dev)
endfunction()
