# The installed program: `cmake --install` (and the Debian package made from it with
# `cpack -G DEB`) puts everything the program runs under one prefix:
#
#   bin/velq                          -> ../lib/norvel/velq
#   lib/norvel/velq                   the program, run path $ORIGIN
#   lib/norvel/libvelq_engine.so      the engine both the program and `app` link
#   lib/norvel/libtdjson.so           TDLib, opened by `app` by name through its run path
#   lib/norvel/data/app.so            the application module, run path $ORIGIN/..
#   lib/norvel/data/webapp_engine.so  the mini-app page view, loaded from beside `app`
#   lib/norvel/data/stat_chart_engine.so  the statistics charts, loaded from beside `app`
#   lib/norvel/data/media_player_engine.so  the media players, loaded from beside `app`
#   lib/norvel/data/call_media_engine.so  the calls' media engine and the recorders, loaded from
#                                     beside `app`
#   share/applications, share/icons/hicolor, share/metainfo   (data/CMakeLists.txt)
#
# The program finds its module in the folder "data" beside its real file (the link in bin/
# is resolved), and TDLib beside the program by its full path (its run path names the same
# folder), so the installed program needs no environment variable; TDJSON_PATH, when set, still
# wins.
include(GNUInstallDirs)

set(NORVEL_INSTALL_PROGRAM_DIR "lib/norvel")
set(NORVEL_TDJSON_LIBRARY "${PROJECT_SOURCE_DIR}/.deps/tdlib/libtdjson.so" CACHE FILEPATH
  "The TDLib JSON library the install puts beside the program (scripts/bootstrap.sh fetches it)")
if(NOT EXISTS "${NORVEL_TDJSON_LIBRARY}")
  message(WARNING "NORVEL_TDJSON_LIBRARY does not exist (${NORVEL_TDJSON_LIBRARY}): the build works, "
    "the install will stop at it")
endif()

# The build folder holds TDLib where the install does, so a build started from the desktop
# (scripts/run.sh --register-link-handler) finds it without TDJSON_PATH as well.
if(EXISTS "${NORVEL_TDJSON_LIBRARY}")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
  file(CREATE_LINK "${NORVEL_TDJSON_LIBRARY}" "${CMAKE_BINARY_DIR}/bin/libtdjson.so" SYMBOLIC)
endif()

set_target_properties(velq PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(app PROPERTIES INSTALL_RPATH "$ORIGIN/..")
install(TARGETS velq RUNTIME DESTINATION "${NORVEL_INSTALL_PROGRAM_DIR}")
install(TARGETS velq_engine LIBRARY DESTINATION "${NORVEL_INSTALL_PROGRAM_DIR}")
install(TARGETS app norvel_webapp_engine norvel_stat_chart_engine norvel_media_player_engine norvel_call_media_engine
  LIBRARY DESTINATION "${NORVEL_INSTALL_PROGRAM_DIR}/data")
install(FILES "${NORVEL_TDJSON_LIBRARY}" DESTINATION "${NORVEL_INSTALL_PROGRAM_DIR}" RENAME libtdjson.so
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The command on the search path: a relative link, so the prefix can move.
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/velq-link")
file(CREATE_LINK "../${NORVEL_INSTALL_PROGRAM_DIR}/velq" "${CMAKE_CURRENT_BINARY_DIR}/velq-link/velq" SYMBOLIC)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/velq-link/velq" DESTINATION "${CMAKE_INSTALL_BINDIR}")

# A plain `cmake --install` tells the desktop database of its prefix about the tg: handler. A
# staged install does not: with DESTDIR the files are not in place yet, and CPack's staging
# folder becomes the Debian package, whose postinst does it (a package never ships the cache).
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "" AND NOT CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
    find_program(NORVEL_UPDATE_DESKTOP_DATABASE update-desktop-database)
    if(NORVEL_UPDATE_DESKTOP_DATABASE)
      execute_process(COMMAND "${NORVEL_UPDATE_DESKTOP_DATABASE}" -q "${CMAKE_INSTALL_PREFIX}/share/applications")
    endif()
  endif()
]])

# What Debian asks of a package beside the program: the copyright of what it ships, its
# changelog and the command's manual page (both compressed as Debian's tools do, without a
# time stamp), and lintian's overrides for what is not the package's own doing.
set(norvel_debian "${PROJECT_SOURCE_DIR}/data/debian")
set(norvel_packed "${CMAKE_CURRENT_BINARY_DIR}/debian-docs")
file(MAKE_DIRECTORY "${norvel_packed}")
add_custom_command(OUTPUT "${norvel_packed}/changelog.gz" "${norvel_packed}/velq.1.gz"
  COMMAND gzip -9nc "${norvel_debian}/changelog" > "${norvel_packed}/changelog.gz"
  COMMAND gzip -9nc "${norvel_debian}/velq.1" > "${norvel_packed}/velq.1.gz"
  DEPENDS "${norvel_debian}/changelog" "${norvel_debian}/velq.1"
  COMMENT "Compressing the changelog and the manual page")
add_custom_target(norvel_debian_docs ALL DEPENDS "${norvel_packed}/changelog.gz" "${norvel_packed}/velq.1.gz")
install(FILES "${norvel_debian}/copyright" "${norvel_packed}/changelog.gz"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES "${norvel_packed}/velq.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES "${norvel_debian}/lintian-overrides" DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
  RENAME norvel PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The Debian package: `cpack -G DEB` in the build folder (the shipped one is made from the
# RelWithDebInfo build: scripts/package). Its binaries are stripped, their debugging
# information kept in an archive beside it (cmake/NorvelDebugFiles.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvel)
set(CPACK_PACKAGE_VENDOR NORVEL)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for the Telegram network")
# Lines of at most 80 characters, as Debian's policy asks of the long description.
set(CPACK_PACKAGE_DESCRIPTION "NORVEL reads and writes chats, groups and channels with media, calls,
video chats and stories, with up to five accounts, and protects them on this
computer with an app lock, a guard against dangerous files and warnings before
risky links.")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/NorvelDebugFiles.cmake")
set(NORVEL_PACKAGE_CONTACT "NORVEL maintainers <maintainers@norvel.invalid>" CACHE STRING
  "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${NORVEL_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The shared libraries the program's files link, as dpkg-shlibdeps finds their packages; our
# own library and TDLib are found in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# What the program loads by name at run time, which no file of it links: the image formats of
# stickers (webp), the media and call elements of GStreamer, OpenSSL's libcrypto (the app
# lock's key derivation and the calls' signalling, app/core/crypto) and libpsl (the public
# suffix rules of the link warnings, app/core/link_safety.cpp; its package is named after its
# run-time name, libpsl.so.5 -> libpsl5).
string(REGEX REPLACE "^(libpsl)\\.so\\.([0-9]+)$" "\\1\\2" norvel_libpsl_package "${NORVEL_LIBPSL_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins, gstreamer1.0-plugins-base, \
gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-nice, libssl${OPENSSL_VERSION_MAJOR}, \
${norvel_libpsl_package}")
# Native on a Wayland desktop, the desktop's own file dialogs through its portal, a keychain
# for the secrets, colour emoji, the device position.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-xdgdesktopportal-platformtheme, \
xdg-desktop-portal, gnome-keyring, fonts-noto-color-emoji, libqt6positioning6-plugins, desktop-file-utils, \
hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/data/debian/postinst;${PROJECT_SOURCE_DIR}/data/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
