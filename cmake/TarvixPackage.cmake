# Debian packages made by CPack (cpack -G DEB in the build directory), one per group of install
# components: libtarvix1 the run-time library, libtarvix-dev what links against it, tarvix-host
# the host program with the stand-ins it runs on. Run-time dependencies come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME tarvix)
set(CPACK_PACKAGE_VENDOR "Tarvix")
set(CPACK_PACKAGE_CONTACT "Tarvix developers <tarvix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Image-sensor parameter module of the camera firmware")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tarvix dev standins tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The packages' own libraries, for dpkg-shlibdeps to find while no package of them is installed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})

set(CPACK_DEBIAN_TARVIX_PACKAGE_NAME libtarvix1)
set(CPACK_DEBIAN_TARVIX_DESCRIPTION "Image-sensor parameter module of the camera firmware
 libtarvix.so.1: the camera's main process drives one controller per channel.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtarvix-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libtinyxml-dev")
set(CPACK_DEBIAN_HOST_PACKAGE_NAME tarvix-host)
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION devel)
# A group takes no dependencies from its components' DEPENDS.
set(CPACK_DEBIAN_HOST_PACKAGE_DEPENDS "libtarvix1 (= ${PROJECT_VERSION})")

include(CPack)

cpack_add_component(tarvix DISPLAY_NAME "libtarvix run-time library")
cpack_add_component(dev DISPLAY_NAME "libtarvix development files" DEPENDS tarvix)
cpack_add_component_group(host DISPLAY_NAME "tarvix-host")
cpack_add_component(standins DISPLAY_NAME "host framework stand-in and simulated processor"
  GROUP host DEPENDS tarvix)
cpack_add_component(tools DISPLAY_NAME "tarvix-host and its reference device tree"
  GROUP host DEPENDS tarvix standins)
