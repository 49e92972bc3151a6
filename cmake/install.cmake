# Installation (`cmake --install`) and the Debian package (`make package`,
# cpack -G DEB): both programs, the desktop entry, MIME types and icons of the
# window program, the man pages, the copyright file and the changelog.
include(GNUInstallDirs)

# Debian's place for a package's documents, named for the package (the
# GNUInstallDirs DOCDIR would take the project's capitalised name).
set(KESTRELLE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kestrelle)

# Man pages and the changelog are installed compressed, as Debian wants them:
# gzip -9 without the name and time stamp, so that two builds give the same
# bytes. Without gzip they go in as they are.
find_program(KESTRELLE_GZIP gzip)
set(kestrelle_compressed_dir ${PROJECT_BINARY_DIR}/compressed)
set(kestrelle_compressed_files)

# Installs SOURCE into DESTINATION as NAME.gz (NAME defaults to SOURCE's name).
function(kestrelle_install_compressed source destination)
  cmake_parse_arguments(ARG "" "NAME" "" ${ARGN})
  if(NOT ARG_NAME)
    get_filename_component(ARG_NAME ${source} NAME)
  endif()
  if(NOT KESTRELLE_GZIP)
    install(FILES ${source} DESTINATION ${destination} RENAME ${ARG_NAME})
    return()
  endif()
  set(plain ${kestrelle_compressed_dir}/${destination}/${ARG_NAME})
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND ${KESTRELLE_GZIP} -n -9 -f ${plain}
    DEPENDS ${source}
    COMMENT "Compressing ${ARG_NAME}"
    VERBATIM)
  install(FILES ${plain}.gz DESTINATION ${destination})
  set(kestrelle_compressed_files ${kestrelle_compressed_files} ${plain}.gz PARENT_SCOPE)
endfunction()

install(TARGETS kestrelle-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Every page in docs/ goes in; a page named for a program that was not built
# (kestrelle.1 without the window program) stays out.
file(GLOB kestrelle_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.1)
foreach(page IN LISTS kestrelle_man_pages)
  get_filename_component(program ${page} NAME_WE)
  if(program STREQUAL "kestrelle" AND NOT TARGET kestrelle)
    continue()
  endif()
  kestrelle_install_compressed(${page} ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
foreach(program kestrelle kestrelle-cli)
  if(TARGET ${program} AND NOT EXISTS ${PROJECT_SOURCE_DIR}/docs/${program}.1)
    message(WARNING "docs/${program}.1 is missing: ${program} is installed without a man page")
  endif()
endforeach()

kestrelle_install_compressed(${PROJECT_SOURCE_DIR}/packaging/changelog ${KESTRELLE_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${KESTRELLE_DOC_DIR})

if(kestrelle_compressed_files)
  add_custom_target(kestrelle_compressed ALL DEPENDS ${kestrelle_compressed_files})
endif()

# The desktop entry, the MIME types it names for .smp and .sam files and the
# icons belong to the window program. The MIME file needs no maintainer
# script in the package: shared-mime-info's dpkg trigger on mime/packages
# rebuilds the database.
if(TARGET kestrelle)
  install(TARGETS kestrelle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/res/kestrelle.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/res/kestrelle-mime.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME kestrelle.xml)
  install(FILES ${PROJECT_SOURCE_DIR}/res/kestrelle-32.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME kestrelle.png)
  install(FILES ${PROJECT_SOURCE_DIR}/res/kestrelle.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# A stripped install (cpack, `cmake --install --strip`) also drops the
# compiler's .comment and .note sections, as Debian's own packages do.
set(kestrelle_programs kestrelle-cli)
if(TARGET kestrelle)
  list(APPEND kestrelle_programs kestrelle)
endif()
install(CODE "set(kestrelle_strip \"${CMAKE_STRIP}\")
set(kestrelle_programs \"${kestrelle_programs}\")
set(kestrelle_bindir \"${CMAKE_INSTALL_BINDIR}\")")
install(CODE [[
if(CMAKE_INSTALL_DO_STRIP AND kestrelle_strip)
  foreach(program IN LISTS kestrelle_programs)
    execute_process(COMMAND ${kestrelle_strip} --remove-section=.comment --remove-section=.note
      "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${kestrelle_bindir}/${program}"
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not strip ${program}")
    endif()
  endforeach()
endif()
]])

set(CPACK_PACKAGE_NAME kestrelle)
set(CPACK_PACKAGE_VENDOR "Kestrelle developers")
set(CPACK_PACKAGE_CONTACT "Kestrelle developers <kestrelle@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${KESTRELLE_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION
  "Kestrelle converts single files or whole wildcard groups between RIFF WAVE\n\
files (.wav), raw signed 8-bit sample files (.sam) and ScreamTracker 3 sample\n\
files (.smp), and plays a file so that the rate of headerless data can be\n\
found by ear. It reads any WAV file: PCM of any width, floating point, A-law,\n\
µ-law, ADPCM and GSM 6.10, with any number of channels. It writes 8-bit mono\n\
for .sam and .smp files, and 8 or 16 bits, mono or stereo, as the source holds\n\
them for WAV files, at the source's rate, with an instrument's loop, volume\n\
and name where the format holds them. It also takes every sample out of\n\
tracker modules (S3M, MOD, XM, IT and the others libxmp reads). The package\n\
holds the window program kestrelle and the command-line kestrelle-cli.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages (Qt, SDL2, the C++ run time) come from the
# binaries themselves, by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs open at run time by name, which dpkg-shlibdeps cannot see:
# the sound device library, libsndfile (for the WAV kinds that are not 8-bit
# mono PCM), libsamplerate (for changing the rate while a sound plays),
# libsoxr (for changing a whole sound's rate) and libxmp (for the module
# formats our own readers do not read) on first use, and Qt's display back
# end as a plugin.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libsndfile1, libsamplerate0, libsoxr0, libxmp4")
if(TARGET kestrelle)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-qpa-plugins")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
include(CPack)
