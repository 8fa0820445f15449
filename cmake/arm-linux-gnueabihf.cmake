# Cross-build for 32-bit ARM boards (armhf): Debian's arm-linux-gnueabihf compiler, the armhf
# libraries of the multiarch tree (dpkg --add-architecture armhf), and qemu-arm to run tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(TARVIX_ARM_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${TARVIX_ARM_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARVIX_ARM_TRIPLET}-g++)

# The sysroot is / : find_package and find_library look in the lib/arm-linux-gnueabihf
# directories, where the armhf -dev packages install, and never in the native ones.
set(CMAKE_LIBRARY_ARCHITECTURE ${TARVIX_ARM_TRIPLET})
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${TARVIX_ARM_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "/")

# Test executables (gtest_discover_tests, add_test) run under user-mode emulation.
get_filename_component(TARVIX_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVIX_SOURCE_DIR}/scripts/qemu-arm.sh)
