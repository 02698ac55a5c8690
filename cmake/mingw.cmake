# What both Windows cross builds share; the toolchain file that includes this sets
# KALTO_MINGW_TRIPLE (i686-w64-mingw32 or x86_64-w64-mingw32) first.
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${KALTO_MINGW_TRIPLE})
set(CMAKE_C_COMPILER ${KALTO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KALTO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KALTO_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KALTO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The C and C++ run-times are linked in, so the DLL and the programs need no mingw DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
