# Cross-compiles the Windows library with Debian's mingw-w64 (x86_64, posix
# threads, for std::thread and std::mutex). The C and C++ runtimes are linked
# statically, so the DLL and the test programs need only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELTRANO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELTRANO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELTRANO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELTRANO_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${VELTRANO_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${VELTRANO_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "Archive indexer")

# Headers and libraries come from the mingw-w64 tree only, never from the
# build machine's /usr; host programs (cmake, the font embedding) still run.
set(CMAKE_FIND_ROOT_PATH /usr/${VELTRANO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(veltrano_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${veltrano_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${veltrano_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${veltrano_static_runtime}")

# Test programs run under wine from the build machine.
find_program(VELTRANO_WINE wine)
if(VELTRANO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELTRANO_WINE})
endif()

# Release libraries ship without the symbol table.
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
