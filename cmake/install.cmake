# `cmake --install` and the Debian package (cpack -G DEB, see scripts/package).
set(PKG ${PROJECT_SOURCE_DIR}/packaging)
set(PKG_OUT ${PROJECT_BINARY_DIR}/packaging)
set(APP_ID com.corvane.Tessaron)
set(DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tessaron)
file(MAKE_DIRECTORY ${PKG_OUT})

install(TARGETS tessaron RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The DOS tool stand-in and its three names, where the program looks for them.
install(TARGETS tessaron-dos RUNTIME DESTINATION ${TESSARON_INSTALL_TOOLDIR})
file(MAKE_DIRECTORY ${PKG_OUT}/tools/Lha)
file(CREATE_LINK tessaron-dos ${PKG_OUT}/tools/pkzip.exe SYMBOLIC)
file(CREATE_LINK tessaron-dos ${PKG_OUT}/tools/pkunzip.exe SYMBOLIC)
file(CREATE_LINK ../tessaron-dos ${PKG_OUT}/tools/Lha/lha.exe SYMBOLIC)
install(FILES ${PKG_OUT}/tools/pkzip.exe ${PKG_OUT}/tools/pkunzip.exe DESTINATION ${TESSARON_INSTALL_TOOLDIR})
install(FILES ${PKG_OUT}/tools/Lha/lha.exe DESTINATION ${TESSARON_INSTALL_TOOLDIR}/Lha)
# The 16-bit DOS extractors (built when bcc is there), which the program copies into the
# machine's program folder for the rescue path.
if(TESSARON_DOS16_PROGRAMS)
  install(FILES ${TESSARON_DOS16_PROGRAMS} DESTINATION ${TESSARON_INSTALL_TOOLDIR}/dos16)
endif()

install(FILES ${PKG}/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${PKG}/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/src/resources/icons/app.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps RENAME tessaron.svg)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/manual/ DESTINATION ${TESSARON_INSTALL_MANUALDIR})
install(FILES ${PKG}/copyright DESTINATION ${DOC_DIR})

# Generated files: bitmap icons for the theme, and the man page and changelog
# compressed as Debian wants them (gzip -9n: no name, no time stamp).
find_program(RSVG_CONVERT rsvg-convert)
find_program(GZIP gzip REQUIRED)
set(generated)
if(RSVG_CONVERT)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${PKG_OUT}/icons/${size}/tessaron.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PKG_OUT}/icons/${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${PROJECT_SOURCE_DIR}/src/resources/icons/app.svg
      DEPENDS ${PROJECT_SOURCE_DIR}/src/resources/icons/app.svg VERBATIM)
    list(APPEND generated ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(STATUS "rsvg-convert not found: the icon is installed as SVG only")
endif()
foreach(name tessaron.1 changelog)
  add_custom_command(OUTPUT ${PKG_OUT}/${name}.gz
    COMMAND ${GZIP} -9nc ${PKG}/${name} > ${PKG_OUT}/${name}.gz
    DEPENDS ${PKG}/${name})
  list(APPEND generated ${PKG_OUT}/${name}.gz)
endforeach()
add_custom_target(tessaron_install_files ALL DEPENDS ${generated})
install(FILES ${PKG_OUT}/tessaron.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PKG_OUT}/changelog.gz DESTINATION ${DOC_DIR})

# The Debian package. Its dependencies come from the linked libraries
# (dpkg-shlibdeps), plus the plug-ins Qt loads at run time, which no linker sees:
# the icons are SVG (libqt6svg6 holds the SVG image and icon plug-ins) and the
# windows need a platform plug-in (qt6-qpa-plugins holds xcb and wayland).
set(TESSARON_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
if(PROJECT_VERSION_MINOR LESS 10)
  set(TESSARON_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.0${PROJECT_VERSION_MINOR}")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaron)
set(CPACK_PACKAGE_VERSION ${TESSARON_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_CONTACT "Tessaron maintainers <maintainers@tessaron.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "backs up and restores the start-up files of Windows 9x")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Tessaron keeps numbered backups of the files a Windows 95/98 installation
needs to start (registry, INI files and DOS start-up files) plus named groups
of custom files, restores them, and writes a rescue diskette. It works on a
Windows 9x machine whose drives are host folders or floppy images.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-qpa-plugins")
# The host programs the program starts, for the parts that need them: xdg-mime and
# xdg-open show the manual, mtools serves floppy- and disk-image drives,
# qemu-storage-daemon over FUSE the disk images only QEMU reads (qcow2, VDI, VMDK,
# VHDX, dynamic VHD), crontab keeps the scheduled backups (any cron daemon's).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, mtools, qemu-system-common, fuse3, cron | cron-daemon")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tessaron.invalid/")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
include(CPack)
