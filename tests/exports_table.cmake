# The built library's export table against the table hosts depend on.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
if(WIN32)
  find_program(KALTO_OBJDUMP NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-objdump REQUIRED)
  add_test(NAME export_table
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_exports.py ${KALTO_OBJDUMP}
            $<TARGET_FILE:kaltodrv> ${CMAKE_CURRENT_SOURCE_DIR}/exports_expected.txt)
else()
  find_program(KALTO_NM NAMES nm REQUIRED)
  add_test(NAME export_table
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_exports.py --elf ${KALTO_NM}
            $<TARGET_FILE:kaltodrv> ${CMAKE_CURRENT_SOURCE_DIR}/exports_expected.txt)
endif()

# The docs hold every export and the header's result codes (and the check finds drift).
add_test(NAME docs_exports COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_docs.py ${CMAKE_SOURCE_DIR})
add_test(NAME docs_exports_faults_found
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_docs.py --faults ${CMAKE_SOURCE_DIR})
