# What `cmake --install` puts where: the programs, the desktop entry, the
# AppStream metainfo, the icon in every size we render and the man pages.
include(GNUInstallDirs)

set(ONDELLE_APP_ID org.ondelle.Ondelle)
set(ONDELLE_ICON_SIZES 16 24 32 48 64 128 256)

install(TARGETS ondelle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The command-line program is optional in the source tree: install it when it is built.
if(TARGET ondelle-cli)
  install(TARGETS ondelle-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES data/${ONDELLE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${ONDELLE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${ONDELLE_ICON_SIZES})
  install(FILES data/icons/ondelle-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ondelle.png)
endforeach()
install(FILES data/icons/ondelle.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Every program's man page lives in man/ as <program>.1, written by hand.
file(GLOB ONDELLE_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
install(FILES ${ONDELLE_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian packages carry their licence as share/doc/<package>/copyright.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ondelle RENAME copyright)
