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
