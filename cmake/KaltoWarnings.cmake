# The warnings of the project's own code. The CI presets (CMakePresets.json) set
# CMAKE_COMPILE_WARNING_AS_ERROR, so a warning there fails the build; a build configured without
# a preset only shows them.
add_library(kalto_warnings INTERFACE)
target_compile_options(kalto_warnings INTERFACE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
# GCC 12 at -O3 (the bench preset's Release) reports overlapping copies inside std::string's own
# inlined code that cannot happen (its -Wrestrict false positive); the other builds keep it.
target_compile_options(kalto_warnings INTERFACE
                       $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<CONFIG:Release>>:-Wno-restrict>)

# Third-party sources built here (googletest for the cross builds, ...) are not ours to fix: the
# targets their CMakeLists.txt defines between these two calls keep their warnings as warnings.
#   kalto_third_party_begin()
#   add_subdirectory(...)
#   kalto_third_party_end()
macro(kalto_third_party_begin)
  set(KALTO_SAVED_WARNING_AS_ERROR ${CMAKE_COMPILE_WARNING_AS_ERROR})
  set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
endmacro()
macro(kalto_third_party_end)
  set(CMAKE_COMPILE_WARNING_AS_ERROR ${KALTO_SAVED_WARNING_AS_ERROR})
  unset(KALTO_SAVED_WARNING_AS_ERROR)
endmacro()
