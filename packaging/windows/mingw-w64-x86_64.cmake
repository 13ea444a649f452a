# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads,
# for std::thread and std::mutex). The test programs run under wine, so plain
# ctest works in the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HELMERT_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HELMERT_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HELMERT_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${HELMERT_MINGW}-windres)
set(CMAKE_AR ${HELMERT_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${HELMERT_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${HELMERT_MINGW}-strip CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${HELMERT_MINGW}-objcopy CACHE FILEPATH "")

# Libraries and headers of the target only; programs (msgfmt, gzip) of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${HELMERT_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One executable without DLLs beside it: the C++ runtime, winpthread and
# libgcc linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# wine's loader runs the .exe test programs, in a wine prefix of this build
# folder, without wine's notes. Create the prefix once before running tests
# in parallel (build.sh does: wineboot --init).
find_program(HELMERT_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT HELMERT_WINE64)
  find_program(HELMERT_WINE64 NAMES wine64 wine)
endif()
if(HELMERT_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all ${HELMERT_WINE64})
endif()

# Eigen is headers alone: the host's serve the target.
set(Eigen3_DIR /usr/share/eigen3/cmake CACHE PATH "Eigen's CMake files")
