# Installing Ovrin like any desktop program: `cmake --install <build> --prefix <prefix>` puts the
# programs in bin and their files where the XDG directories look for them, and `cpack` in the
# build folder wraps the same tree into a Debian package.
include(GNUInstallDirs)

# The programs find their data as share/ovrin beside their bin folder, so the two must keep that
# shape under any prefix.
install(TARGETS ovrin ovrin-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${OVRIN_BUILD_DATA_DIR}/info.json DESTINATION ${CMAKE_INSTALL_DATADIR}/ovrin)
install(FILES ${OVRIN_DICTATION_SOUNDS} DESTINATION ${CMAKE_INSTALL_DATADIR}/ovrin/sounds)
install(FILES ${PROJECT_SOURCE_DIR}/data/dev.ovrin.Ovrin.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The tray's symbolic marks, which trays that look icons up by name colour for their bar.
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/ovrin-tray-symbolic.svg
              ${PROJECT_SOURCE_DIR}/data/icons/ovrin-tray-recording-symbolic.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/status)
install(FILES ${PROJECT_SOURCE_DIR}/data/dev.ovrin.Ovrin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ovrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Ovrin developers")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Ovrin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Hold a key, speak, and your words are typed")
# Below the summary, which is the synopsis line; CPack indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Ovrin is a hold-to-dictate program for the Linux desktop. While the
dictation key is held it records the microphone, recognizes the speech on
this computer, tidies the text and types it into the field that has the
focus. The package also holds ovrin-server, the optional account and
vocabulary service.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The libraries the programs link come from dpkg-shlibdeps; what they only talk to or load at run
# time is named here: the sound server, the recognizer's English model, the accessibility bus,
# libcanberra's PulseAudio back end, Qt's X11 platform plug-in, and the SVG icon engine and icon
# theme that the symbols come from.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "pulseaudio | pipewire-pulse, pocketsphinx-en-us, at-spi2-core, libcanberra-pulse, qt6-qpa-plugins, libqt6svg6, adwaita-icon-theme")
# A package carries no debugging information.
set(CPACK_STRIP_FILES ON)
include(CPack)
