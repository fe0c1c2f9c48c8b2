# Cross-compiles zanto.exe for 64-bit Windows with Debian's g++-mingw-w64-x86-64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The test suite needs the host's GoogleTest and is left out of this build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZANTO_MINGW_PREFIX x86_64-w64-mingw32)
# The compilers of the POSIX thread model: the folder form's std::thread,
# std::mutex and std::condition_variable (winpthreads, linked in statically).
set(CMAKE_C_COMPILER ${ZANTO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZANTO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZANTO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZANTO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: no libstdc++ or libgcc DLL to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
