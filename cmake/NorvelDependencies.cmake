# Every dependency comes from Debian 12's packages (scripts/bootstrap.sh installs them);
# TDLib itself is loaded at run time and never linked.
find_package(Threads REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Multimedia Svg Test Concurrent DBus Positioning)
# Qt Charts draws the statistics graphs; only their card links it.
find_package(Qt6 6.4 REQUIRED COMPONENTS Charts)
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
find_package(Qt6Keychain REQUIRED)
find_package(simdjson REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
include(NorvelJsonHeader)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(RLOTTIE REQUIRED IMPORTED_TARGET rlottie)
# The public suffix rules, for telling a brand's own domains from look-alikes. The program opens
# the library by its run-time name when it first judges a link (app/core/link_safety.cpp), so
# only its header is used at build time.
pkg_check_modules(LIBPSL REQUIRED IMPORTED_TARGET libpsl)
find_library(NORVEL_LIBPSL_FILE NAMES psl HINTS ${LIBPSL_LIBRARY_DIRS} REQUIRED)
get_filename_component(libpsl_real "${NORVEL_LIBPSL_FILE}" REALPATH)
get_filename_component(libpsl_real_name "${libpsl_real}" NAME)
if(NOT libpsl_real_name MATCHES "^(libpsl\\.so\\.[0-9]+)")
  message(FATAL_ERROR "Cannot tell libpsl's run-time name from ${libpsl_real}")
endif()
set(NORVEL_LIBPSL_SONAME "${CMAKE_MATCH_1}")
pkg_check_modules(GST REQUIRED IMPORTED_TARGET
  gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0 gstreamer-audio-1.0
  gstreamer-sdp-1.0 gstreamer-webrtc-1.0)

if(NORVEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(NORVEL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# QCoro's helpers set the coroutine flags the compiler needs.
qcoro_enable_coroutines()

set(CMAKE_AUTOMOC ON)
add_compile_definitions(QT_NO_CONTEXTLESS_CONNECT QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
# Each Qt module a target links defines its QT_<MODULE>_LIB, and Qt's headers test some of them.
# The modules nearly every target links are defined for all, so that one precompiled header
# fits every target of a group (GCC refuses one built with definitions its user lacks).
add_compile_definitions(QT_CORE_LIB QT_GUI_LIB QT_WIDGETS_LIB QT_NETWORK_LIB QT_MULTIMEDIA_LIB
  QT_POSITIONING_LIB QT_CONCURRENT_LIB QT_TESTLIB_LIB QT_DBUS_LIB QT_SVG_LIB $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
# Threads are used by most targets through GStreamer or GoogleTest; -pthread (which defines
# _REENTRANT) for all, for the same reason.
add_compile_options(-pthread)
