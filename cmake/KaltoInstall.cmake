# What `cmake --install` lays out, in three components that are also the packages of
# cmake/KaltoPackage.cmake:
#   runtime  the library (Linux: libkaltodrv.so.1; Windows: kaltodrv.dll)
#   dev      the header, the import libraries and .def (Windows), the pkg-config file (Linux), the
#            CMake package (find_package(kaltodrv) -> kaltodrv::kaltodrv: cmake/KaltoCMakePackage.cmake),
#            the host samples, docs
#   tools    kalto and kalto-sim
# Linux follows the system's folders (GNUInstallDirs); Windows the layout of the zip: bin/ with the
# DLL beside the programs, lib/, include/, examples/, docs/ and a README.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/KaltoInstallWindows.cmake)
  return()
endif()
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/KaltoCMakePackage.cmake)
file(RELATIVE_PATH KALTO_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
kalto_cmake_package(${CMAKE_INSTALL_LIBDIR} ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_INCLUDEDIR}
                    ${CMAKE_INSTALL_LIBDIR}/cmake/kaltodrv)
install(FILES ${CMAKE_SOURCE_DIR}/include/kaltodrv.h ${CMAKE_SOURCE_DIR}/include/kaltodrv.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT dev)
configure_file(${CMAKE_SOURCE_DIR}/cmake/kaltodrv.pc.in ${CMAKE_BINARY_DIR}/kaltodrv.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kaltodrv.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
install(FILES ${CMAKE_SOURCE_DIR}/examples/hosts/c_host.c ${CMAKE_SOURCE_DIR}/examples/hosts/python_host.py
              ${CMAKE_SOURCE_DIR}/examples/hosts/CMakeLists.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT dev)
file(GLOB KALTO_HOST_DOCS ${CMAKE_SOURCE_DIR}/docs/HOSTS.md ${CMAKE_SOURCE_DIR}/docs/API.md ${CMAKE_SOURCE_DIR}/docs/FILES.md)
install(FILES ${KALTO_HOST_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev)
if(EXISTS ${CMAKE_SOURCE_DIR}/bindings)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/bindings/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kaltodrv/bindings COMPONENT dev
          PATTERN "__pycache__" EXCLUDE PATTERN "*.pyc" EXCLUDE)
  include(${CMAKE_SOURCE_DIR}/bindings/python/wheel.cmake)
  install(FILES ${KALTO_WHEEL} DESTINATION ${CMAKE_INSTALL_DATADIR}/kaltodrv/bindings/python COMPONENT dev)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/docs/OPERATORS.md ${CMAKE_SOURCE_DIR}/docs/FILES.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kalto-tools
        COMPONENT tools)
# kalto demo's sample files, the manual page and the completion scripts (made from kalto's help).
file(GLOB KALTO_SAMPLE_FILES ${CMAKE_SOURCE_DIR}/examples/*.json ${CMAKE_SOURCE_DIR}/examples/*.csv)
install(FILES ${KALTO_SAMPLE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/kalto/examples COMPONENT tools)
if(KALTO_HELP_FILES)
  list(GET KALTO_HELP_FILES 0 kalto_man)
  list(GET KALTO_HELP_FILES 1 kalto_bash)
  list(GET KALTO_HELP_FILES 2 kalto_zsh)
  list(GET KALTO_HELP_FILES 3 kalto_ps1)
  install(FILES ${kalto_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  install(FILES ${kalto_bash} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kalto COMPONENT tools)
  install(FILES ${kalto_zsh} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT tools)
  install(FILES ${kalto_ps1} DESTINATION ${CMAKE_INSTALL_DATADIR}/kalto/completion COMPONENT tools)
endif()
foreach(tool kalto kalto-sim)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()
