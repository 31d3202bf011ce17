# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compilers of the
# posix thread model (the win32 ones lack C++20 threads and atomic wait).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Libraries built for Windows live in TARNVIK_WIN_DEPS (scripts/win_deps.sh).
if(NOT DEFINED TARNVIK_WIN_DEPS)
  if(DEFINED ENV{TARNVIK_DEPS})
    set(TARNVIK_WIN_DEPS "$ENV{TARNVIK_DEPS}/win64")
  else()
    set(TARNVIK_WIN_DEPS "$ENV{HOME}/.cache/tarnvik/win64")
  endif()
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${TARNVIK_WIN_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The C++ runtime goes into every executable, so only SDL2 and the WebGPU
# library have to be placed beside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
# Tests run under Wine: found here so that test discovery and CTest use it.
find_program(TARNVIK_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT TARNVIK_WINE)
  find_program(TARNVIK_WINE NAMES wine64 wine)
endif()
if(TARNVIK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TARNVIK_WINE}")
endif()
