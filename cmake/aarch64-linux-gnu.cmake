# Cross-compiles for Linux on 64-bit ARM (arm64: Raspberry Pi 4 and 5, ARM
# laptops and servers) with Debian's g++-aarch64-linux-gnu, against the arm64
# builds of the libraries that multiarch installs beside the build machine's
# own (libsndfile1-dev:arm64 ...). Programs built here run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VELTRANO_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VELTRANO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VELTRANO_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VELTRANO_CROSS_TRIPLET})

# pkg-config reads the arm64 packages' descriptions, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VELTRANO_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# Test programs, and the build's own helpers (moduleinfo.json, the LV2
# descriptions, the manual's pictures), run under emulation.
find_program(VELTRANO_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELTRANO_QEMU})

# GCC's note that the ABI of passing some vector pairs changed in GCC 10 is
# about linking with code built by older compilers, which nothing here does.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
