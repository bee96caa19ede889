# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread model, so that
# std::thread and std::mutex exist) against the static libraries that scripts/windows-deps.sh
# builds. The prefix of those libraries comes from -DPV2_WIN_DEPS=... or the environment:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DPV2_WIN_DEPS="$(bash scripts/windows-deps.sh)"
# Programs built here run under wine through scripts/wine-run.sh (tests, the resource generator).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PV2_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PV2_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PV2_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PV2_MINGW_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/${PV2_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${PV2_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP /usr/bin/${PV2_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

if(NOT PV2_WIN_DEPS AND DEFINED ENV{PV2_WIN_DEPS})
  set(PV2_WIN_DEPS $ENV{PV2_WIN_DEPS})
endif()
if(NOT PV2_WIN_DEPS OR NOT EXISTS "${PV2_WIN_DEPS}/lib/pkgconfig/cairo.pc")
  message(FATAL_ERROR "PV2_WIN_DEPS must name the prefix that scripts/windows-deps.sh prints")
endif()
# try_compile projects read this file again: hand them the prefix.
set(ENV{PV2_WIN_DEPS} ${PV2_WIN_DEPS})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PV2_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${PV2_MINGW_TRIPLE} ${PV2_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the cross libraries only, never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} ${PV2_WIN_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

# Everything links statically (libgcc, libstdc++, winpthread, libssp): the programs and the
# plug-in import system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# M_PI and the other constants of <cmath>, which mingw hides in strict ISO mode.
set(CMAKE_C_FLAGS_INIT "-D_USE_MATH_DEFINES")
set(CMAKE_CXX_FLAGS_INIT "-D_USE_MATH_DEFINES")

set(CMAKE_CROSSCOMPILING_EMULATOR /bin/bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
