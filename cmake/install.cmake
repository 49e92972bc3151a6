# Installation (`cmake --install`) and the Debian package (`make package`,
# cpack -G DEB): both programs, the desktop entry and icons of the window
# program, and the man page of the command line.
include(GNUInstallDirs)

install(TARGETS kestrelle-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/kestrelle-cli.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The desktop entry and the icons belong to the window program.
if(TARGET kestrelle)
  install(TARGETS kestrelle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/res/kestrelle.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/res/kestrelle-32.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME kestrelle.png)
  install(FILES ${PROJECT_SOURCE_DIR}/res/kestrelle.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_PACKAGE_NAME kestrelle)
set(CPACK_PACKAGE_VENDOR "Kestrelle developers")
set(CPACK_PACKAGE_CONTACT "Kestrelle developers <kestrelle@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "converter for 8-bit mono samples between WAV, SAM and SMP files")
set(CPACK_PACKAGE_DESCRIPTION
  "Kestrelle converts single files or whole wildcard groups between RIFF WAVE\n\
files (.wav), raw signed sample files (.sam) and ScreamTracker 3 sample files\n\
(.smp), and plays a file so that the rate of headerless data can be found by\n\
ear. It never resamples: a conversion rewrites the header and, where a .sam\n\
file is involved, the sign bit of every byte. The package holds the window\n\
program kestrelle and the command-line converter kestrelle-cli.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages (Qt, SDL2, the C++ run time) come from the
# binaries themselves, by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its display back end as a plugin, which dpkg-shlibdeps cannot see.
if(TARGET kestrelle)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
include(CPack)
