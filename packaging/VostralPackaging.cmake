# Install rules and the Debian package (CPack, DEB generator) of the desktop executable.
# Included at the end of the top-level CMakeLists.txt; build the package with scripts/package.sh.
#
# What the package installs (paths under /usr):
#   bin/vostral                                      the executable (stripped)
#   share/applications/vostral.desktop               the menu entry
#   share/icons/hicolor/{32x32,128x128,256x256}/apps/vostral.png
#   share/doc/vostral/rnnoise/COPYING                the noise suppressor's licence notice
#   lib/vostral/rtc-node.linux-x64-gnu.node          LiveKit's room library (the room engine)
#   lib/vostral/libvostral_napi_stubs.so             the Node-API stand-ins it is loaded with
#   share/doc/vostral/livekit/{NOTICE,package.json}  the room library's origin and licence notes
# No maintainer scripts: the icon cache and the desktop database are refreshed by the dpkg
# triggers of hicolor-icon-theme / gtk-update-icon-cache and desktop-file-utils.

if(NOT TARGET vostral)
  message(STATUS "Packaging: no vostral executable in this build (VOSTRAL_BUILD_SHELL=OFF); no install rules")
  return()
endif()

include(GNUInstallDirs)

set(VOSTRAL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS vostral RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VOSTRAL_PACKAGING_DIR}/vostral.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The icon files keep the names of the bundle's icon list (host/app/app_config.cpp); 128x128@2x is
# the 256-pixel one.
foreach(icon IN ITEMS "32x32.png|32x32" "128x128.png|128x128" "128x128@2x.png|256x256")
  string(REPLACE "|" ";" icon "${icon}")
  list(GET icon 0 icon_file)
  list(GET icon 1 icon_size)
  install(FILES ${VOSTRAL_PACKAGING_DIR}/icons/${icon_file}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${icon_size}/apps
    RENAME vostral.png)
endforeach()

# The packaged web client carries the noise suppressor built from RNNoise, whose BSD licence asks
# for its notice with every binary release; scripts/build-denoiser.sh keeps the sources there.
set(VOSTRAL_RNNOISE_NOTICE "${PROJECT_SOURCE_DIR}/build/denoiser/source/rnnoise/COPYING"
  CACHE FILEPATH "RNNoise's licence notice, shipped with the package")
if(EXISTS "${VOSTRAL_RNNOISE_NOTICE}")
  install(FILES "${VOSTRAL_RNNOISE_NOTICE}" DESTINATION ${CMAKE_INSTALL_DOCDIR}/rnnoise RENAME COPYING)
endif()

# The room engine loads LiveKit's room library from ../lib/vostral/ beside the executable (not the
# multiarch library folder: it is the program's private file, not a shared library for others).
install(FILES ${VOSTRAL_LIVEKIT_LIBRARY} DESTINATION lib/vostral)
install(TARGETS vostral_napi_stubs LIBRARY DESTINATION lib/vostral)
install(FILES ${VOSTRAL_PACKAGING_DIR}/livekit/NOTICE ${VOSTRAL_LIVEKIT_NATIVE_PACKAGE_JSON}
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/livekit)

# A package must be built from a tree configured with VOSTRAL_BUNDLE_TYPE=deb (scripts/package.sh
# does that), or the executable inside would not report itself as installed from a .deb.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "vostral")
set(CPACK_PACKAGE_VENDOR "Vostral developers")
set(CPACK_PACKAGE_CONTACT "Vostral developers <dev@vostral.invalid>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# One line; the Debian "Description" field is this summary alone.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client for self-hosted chat servers")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME "vostral")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "amd64")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vostral developers <dev@vostral.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Shared-library dependencies (WebKitGTK, GTK, libsecret, libsodium, SQLite, ...) come from
# dpkg-shlibdeps; the programs the executable starts are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
# The credential store needs a Secret Service; any provider will do, GNOME Keyring is the usual one.
# Emoji (reactions, the picker, shortcodes) are drawn by the desktop's colour emoji font; without
# one they are empty boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
