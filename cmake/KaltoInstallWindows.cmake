# The Windows layout of `cmake --install` (and of the zip): the DLL beside the programs in bin/,
# the import libraries for mingw and MSVC and the .def in lib/, the CMake package, the header,
# the host samples, the bindings when the checkout has them, the documents and a README.
# The DLL and its mingw import library through the CMake package (lib/cmake/kaltodrv/).
include(${CMAKE_CURRENT_LIST_DIR}/KaltoCMakePackage.cmake)
kalto_cmake_package(lib bin include lib/cmake/kaltodrv)
install(FILES ${KALTO_MSVC_IMPLIB} ${KALTO_DEF} DESTINATION lib COMPONENT dev)
install(FILES ${CMAKE_SOURCE_DIR}/include/kaltodrv.h ${CMAKE_SOURCE_DIR}/include/kaltodrv.hpp DESTINATION include COMPONENT dev)
install(FILES ${CMAKE_SOURCE_DIR}/examples/hosts/c_host.c ${CMAKE_SOURCE_DIR}/examples/hosts/python_host.py
              ${CMAKE_SOURCE_DIR}/examples/hosts/CMakeLists.txt DESTINATION examples COMPONENT dev)
if(EXISTS ${CMAKE_SOURCE_DIR}/bindings)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/bindings/ DESTINATION bindings COMPONENT dev
          PATTERN "__pycache__" EXCLUDE PATTERN "*.pyc" EXCLUDE)
  include(${CMAKE_SOURCE_DIR}/bindings/python/wheel.cmake)
  install(FILES ${KALTO_WHEEL} DESTINATION bindings/python COMPONENT dev)
endif()
file(GLOB KALTO_ZIP_DOCS ${CMAKE_SOURCE_DIR}/docs/HOSTS.md ${CMAKE_SOURCE_DIR}/docs/FILES.md
     ${CMAKE_SOURCE_DIR}/docs/API.md ${CMAKE_SOURCE_DIR}/docs/OPERATORS.md)
install(FILES ${KALTO_ZIP_DOCS} DESTINATION docs COMPONENT dev)
# kalto demo's sample files (bin\..\examples).
file(GLOB KALTO_SAMPLE_FILES ${CMAKE_SOURCE_DIR}/examples/*.json ${CMAKE_SOURCE_DIR}/examples/*.csv)
install(FILES ${KALTO_SAMPLE_FILES} DESTINATION examples COMPONENT tools)
configure_file(${CMAKE_SOURCE_DIR}/cmake/README-windows.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION . COMPONENT dev)
foreach(tool kalto kalto-sim)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION bin COMPONENT tools)
  endif()
endforeach()
