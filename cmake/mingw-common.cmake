# Shared part of the mingw-w64 cross toolchains (posix threads, static runtime). GC_TRIPLE is set by the caller.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER   ${GC_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GC_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${GC_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${GC_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Every test executable runs through Wine in the build tree's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
