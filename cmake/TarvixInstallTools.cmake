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
