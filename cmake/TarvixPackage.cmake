# The Debian packages of this build (cmake --build BUILD --target deb, into BUILD/debs), made by
# packaging/make-debs.sh from the install components: libtarvix1 (tarvix), libtarvix-dev (dev),
# libtarvixsim1 (standins), libtarvixsim-dev (standins-dev) and tarvix-host (tools), each with
# its -dbgsym package. A cross build makes them for its own architecture (armhf).
execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
  OUTPUT_VARIABLE TARVIX_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE TARVIX_DEB_ARCH_RESULT)
if(TARVIX_DEB_ARCH_RESULT EQUAL 0 AND TARVIX_DEB_ARCH)
  set(TARVIX_DEB_COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/make-debs.sh ${CMAKE_BINARY_DIR}
    ${CMAKE_BINARY_DIR}/debs ${TARVIX_DEB_ARCH} ${CMAKE_OBJCOPY})
  add_custom_target(deb COMMAND ${TARVIX_DEB_COMMAND} VERBATIM)
else()
  message(STATUS "tarvix: no Debian architecture for ${CMAKE_LIBRARY_ARCHITECTURE}, no packages (dpkg-dev)")
endif()
