# The installed layout and the Debian package (scripts/package): the program
# and the server in bin, the program's helpers in lib/vondraskellin (where
# vdk::HelperFile looks when they are not beside the program), the desktop's
# files in share, the server's service and configuration in /lib and /etc.
set(vdk_pkg ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS vdk_keyguard RUNTIME DESTINATION lib/vondraskellin)
install(TARGETS vdk_sound LIBRARY DESTINATION lib/vondraskellin)

install(FILES ${vdk_pkg}/vondraskellin.desktop ${vdk_pkg}/vondraskellin-vdk.desktop DESTINATION share/applications)
install(FILES ${vdk_pkg}/vondraskellin.metainfo.xml DESTINATION share/metainfo)
install(FILES ${vdk_pkg}/icons/vondraskellin.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${vdk_pkg}/icons/vondraskellin-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME vondraskellin.png)
endforeach()

# Manual pages and the package's change log go in compressed, reproducibly
# (no name or time in the gzip header).
find_program(VDK_GZIP gzip)
set(vdk_compressed "")
foreach(src vondraskellin.1 vdkserver.1 debian/changelog)
  get_filename_component(name ${src} NAME)
  set(in ${vdk_pkg}/${src})
  if(name STREQUAL "changelog")
    set(in ${CMAKE_CURRENT_BINARY_DIR}/changelog)
    configure_file(${vdk_pkg}/debian/changelog ${in} @ONLY)
    set(name changelog)
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
    COMMAND ${VDK_GZIP} -9n -c ${in} > ${out}
    DEPENDS ${in} VERBATIM)
  list(APPEND vdk_compressed ${out})
endforeach()
add_custom_target(vdk_packaging_files ALL DEPENDS ${vdk_compressed})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/vondraskellin.1.gz
              ${CMAKE_CURRENT_BINARY_DIR}/packaging/vdkserver.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz ${vdk_pkg}/debian/copyright
        DESTINATION share/doc/vondraskellin)

install(FILES ${vdk_pkg}/vdkserver.service DESTINATION /lib/systemd/system)
install(FILES ${vdk_pkg}/vdkserver.ini DESTINATION /etc/vdkserver)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vondraskellin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vondraskellin developers <packages@vondraskellin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text expander and phrase manager for the X11 desktop")
set(CPACK_PACKAGE_DESCRIPTION "Vondraskellin runs in the system tray and watches what you type in any
program: when the text ends with a stored abbreviation, or a phrase's hotkey
is pressed, it replaces the abbreviation with the phrase, or shows a list of
choices at the text cursor. Phrases live in encrypted phrase files and can
hold macros.
.
The package also holds vdkserver, the phrase server through which a team
shares one phrase file, as a systemd service.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The sound module is loaded by the program, not linked: its libraries are
# found by shlibdeps all the same, since it is in the package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${vdk_pkg}/debian/postinst ${vdk_pkg}/debian/prerm ${vdk_pkg}/debian/postrm ${vdk_pkg}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
