# Desktop integration of `lumaro`: the program, its .desktop entry and icon, and a Debian
# package (cpack -G DEB) for Debian 12. The loopback shell is a developer tool and is not
# installed.
include(GNUInstallDirs)

set(LUMARO_DESKTOP_DIR ${CMAKE_CURRENT_LIST_DIR})
install(TARGETS lumaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LUMARO_DESKTOP_DIR}/com.lumaro.hostdesk.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LUMARO_DESKTOP_DIR}/com.lumaro.hostdesk.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumaro)
set(CPACK_PACKAGE_VENDOR "Lumaro")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lumaro AI 主持端 - desktop console for AI-hosted story games")
set(CPACK_PACKAGE_CONTACT "Lumaro <dev@lumaro.local>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Library dependencies come from the binary (dpkg-shlibdeps); what WebKit needs at run
# time without linking it: Mesa (the web process aborts without an EGL display), a CJK
# font for the page's texts, a colour emoji font (the page's 🎮 is a missing-glyph box
# without one), and GStreamer's base and good plugins for audio.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libgl1-mesa-dri, fonts-noto-cjk | fonts-wqy-microhei, fonts-noto-color-emoji, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-libav, xdg-utils")
include(CPack)
