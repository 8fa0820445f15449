# Install rules of the component "tools": tarvix-host, which runs from the prefix without
# LD_LIBRARY_PATH, its reference device tree and the settings page's files under share/tarvix.
# The program copies the installed tree for its default root (tools/tarvix-host/core/DataFiles.cpp).
file(RELATIVE_PATH TARVIX_LIBDIR_FROM_PROGRAM /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set_target_properties(tarvix-host PROPERTIES INSTALL_RPATH "$ORIGIN/${TARVIX_LIBDIR_FROM_PROGRAM}")

install(TARGETS tarvix-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(DIRECTORY device/ DESTINATION ${TARVIX_DATA_DESTINATION}/device COMPONENT tools)
get_target_property(TARVIX_HOST_SERVES_PAGE tarvix-host TARVIX_SERVES_PAGE)
if(TARVIX_HOST_SERVES_PAGE)
  install(DIRECTORY tools/tarvix-host/web/ DESTINATION ${TARVIX_DATA_DESTINATION}/web COMPONENT tools)
endif()

# tarvix-host(1), written by the program itself (the hidden option --man) from the usage data and
# the command table that --help prints, so the page cannot drift from it.
set(TARVIX_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/tarvix-host.1)
add_custom_command(OUTPUT ${TARVIX_MAN_PAGE}
  COMMAND sh -c "\"$@\" --man > \"${TARVIX_MAN_PAGE}.tmp\" && mv \"${TARVIX_MAN_PAGE}.tmp\" \"${TARVIX_MAN_PAGE}\""
          sh ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:tarvix-host>
  DEPENDS tarvix-host VERBATIM)
add_custom_target(tarvix-host-man ALL DEPENDS ${TARVIX_MAN_PAGE})
install(FILES ${TARVIX_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
