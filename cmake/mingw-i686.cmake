# Cross build of the 32-bit Windows DLL; tests run under wine.
set(KALTO_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# Doubles in SSE registers, as on x86-64: products round to double where the source says so,
# not wherever the x87 unit happens to keep 80 bits. long double stays x87 extended.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
