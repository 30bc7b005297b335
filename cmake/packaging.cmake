# Installation into the usual places of a Linux desktop, and a Debian package of it.
include(GNUInstallDirs)

set(POINTLENS_APP_ID "io.pointlens.Pointlens")

install(TARGETS pointlens RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program reads its pictures from its current directory; the desktop entry starts it there.
install(FILES assets/Lens.bmp assets/Body.bmp DESTINATION ${CMAKE_INSTALL_DATADIR}/pointlens)
install(FILES assets/pointlens.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
install(FILES assets/pointlens-128.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps RENAME pointlens.png)

# The desktop entry names the installed data folder, which is known only when installing:
# cmake --install --prefix and CPack each choose their own prefix.
set(desktop_entry ${CMAKE_CURRENT_BINARY_DIR}/install/pointlens.desktop)
install(CODE "
  set(POINTLENS_DATA_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/pointlens\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/assets/pointlens.desktop.in\" \"${desktop_entry}\" @ONLY)
")
configure_file(assets/${POINTLENS_APP_ID}.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/${POINTLENS_APP_ID}.metainfo.xml @ONLY)
install(FILES ${desktop_entry}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${POINTLENS_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# The about box points here.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pointlens)
set(CPACK_PACKAGE_VENDOR "The pointlens developers")
set(CPACK_PACKAGE_CONTACT "The pointlens developers <pointlens@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Animation of gravitational lensing by a point mass")
set(CPACK_PACKAGE_DESCRIPTION
    "A picture of a body sweeps behind a point-mass lens; every bright pixel is drawn at its two images.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
