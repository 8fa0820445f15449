# Install rules, by component: "tarvix" is the run-time library (libtarvix.so.1 and its real file),
# "dev" the link name libtarvix.so, the headers an integrator needs, a pkg-config file and the
# CMake package tarvix (tarvix::tarvix). The platform simulation (the host framework stand-in
# libtarvixhost.so.1 and the simulated processor libtarvixsim.so.1), for trying the library
# without a board, is "standins" (run time) and "standins-dev" (link names, header, pkg-config
# files, its part of the CMake package); "tools" is tarvix-host with its reference device tree,
# page and man page (cmake/TarvixInstallTools.cmake).
# Libraries go to the multiarch directory (lib/x86_64-linux-gnu, lib/arm-linux-gnueabihf), as
# Debian installs them, whatever the prefix; a build tree configured before keeps no plain "lib".
if(CMAKE_LIBRARY_ARCHITECTURE AND (NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} OR CMAKE_INSTALL_LIBDIR STREQUAL "lib"))
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)" FORCE)
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Versioned the way Debian packages libraries: the real file libtarvix.so.1.0.0, the SONAME
# libtarvix.so.1 (the major version: it changes when the interface breaks), and libtarvix.so the
# name that links and that a host may dlopen.
# The platform-simulation pair is versioned the same way, so nothing unversioned is loaded.
set_target_properties(tarvix tarvixhost tarvixsim PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
# Shared libraries are not programs: no execute bits (Debian policy 8.1).
set(TARVIX_LIBRARY_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(TARVIX_INCLUDE_DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvix)
set(TARVIX_PACKAGE_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarvix)
set(TARVIX_PKGCONFIG_DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(TARVIX_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvix)
# tarvix-host's program proper, which the front program in bin/ runs (a private program).
set(TARVIX_HOST_CAMERA_DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tarvix)

# The headers of the interface: the controller's and its units', and the platform declarations
# they include. Headers private to the library's sources are not installed.
set(TARVIX_PUBLIC_HEADERS
  sensor/ISensorController.h sensor/SensorKeyVal.h sensor/SensorFile.h sensor/sensor.h
  sensor/SensorDebug.h
  host/GThread.h host/GVFile.h host/GVLogger.h host/GVMutex.h host/GavrelTime.h
  host/MachineInfo.h host/ModuleConfigure.h host/SensorZoomFocusParam.h host/StringHandler.h
  host/TiXmlDocumentEx.h host/VideoStreamModule.h host/ia_ioctrl.h)
set(TARVIX_STANDIN_HEADERS sim/SimIsp.h sim/DayNight.h host/IaCommands.h)

install(TARGETS tarvix tarvix_host_headers EXPORT tarvixTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} PERMISSIONS ${TARVIX_LIBRARY_PERMISSIONS}
  COMPONENT tarvix NAMELINK_COMPONENT dev)
install(FILES ${TARVIX_PUBLIC_HEADERS} DESTINATION ${TARVIX_INCLUDE_DESTINATION} COMPONENT dev)
install(EXPORT tarvixTargets NAMESPACE tarvix:: DESTINATION ${TARVIX_PACKAGE_DESTINATION}
  COMPONENT dev)

install(TARGETS tarvixhost tarvixsim EXPORT tarvixStandinTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} PERMISSIONS ${TARVIX_LIBRARY_PERMISSIONS}
  COMPONENT standins NAMELINK_COMPONENT standins-dev)
install(FILES ${TARVIX_STANDIN_HEADERS} DESTINATION ${TARVIX_INCLUDE_DESTINATION} COMPONENT standins-dev)
install(EXPORT tarvixStandinTargets NAMESPACE tarvix:: DESTINATION ${TARVIX_PACKAGE_DESTINATION}
  COMPONENT standins-dev)

configure_package_config_file(cmake/tarvixConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/tarvixConfig.cmake INSTALL_DESTINATION ${TARVIX_PACKAGE_DESTINATION})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tarvixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tarvixConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/tarvixConfigVersion.cmake
  DESTINATION ${TARVIX_PACKAGE_DESTINATION} COMPONENT dev)

# One pkg-config file per library: name, component, description, required packages. The files
# find their prefix from their own place, so they stay right under cmake --install --prefix.
set(TARVIX_PKGCONFIG_FILES
  "tarvix|dev|Image-sensor parameter module of the camera firmware|tinyxml"
  "tarvixhost|standins-dev|Host framework stand-in for trying libtarvix without a board|tinyxml"
  "tarvixsim|standins-dev|Simulated image-signal processor (ia_ioctrl_v2) for trying libtarvix|")
file(RELATIVE_PATH TARVIX_PC_PREFIX_FROM_PCDIR /${TARVIX_PKGCONFIG_DESTINATION} /)
string(REGEX REPLACE "/$" "" TARVIX_PC_PREFIX_FROM_PCDIR ${TARVIX_PC_PREFIX_FROM_PCDIR})
foreach(entry ${TARVIX_PKGCONFIG_FILES})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 TARVIX_PC_LIBRARY)
  list(GET fields 1 component)
  list(GET fields 2 TARVIX_PC_DESCRIPTION)
  list(GET fields 3 TARVIX_PC_REQUIRES)
  configure_file(cmake/tarvix.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${TARVIX_PC_LIBRARY}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${TARVIX_PC_LIBRARY}.pc
    DESTINATION ${TARVIX_PKGCONFIG_DESTINATION} COMPONENT ${component})
endforeach()
