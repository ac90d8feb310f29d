# Builds the Windows side for Windows x64 with the mingw-w64 cross compiler: velq.exe with its
# resources, the engine layer velq_engine.dll and one DLL per native plug-in, all into OUT,
# ready to run side by side. Everything is linked statically but the system's own DLLs and
# these.
#
#   cmake -DSOURCE_ROOT=<src> -DOUT=<dir> -DCXX=<g++> -DWINDRES=<windres> -DOBJDUMP=<objdump>
#         -DMAGICK=<convert> [-DLAUNCHER=<ccache>] -P cross_build.cmake
cmake_minimum_required(VERSION 3.25)

foreach(tool CXX WINDRES OBJDUMP MAGICK)
  if(NOT ${tool} OR NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "cross build: ${tool} is missing (scripts/bootstrap.sh installs mingw-w64 and imagemagick)")
  endif()
endforeach()

set(windows "${SOURCE_ROOT}/host/windows")
# Compiles go through the compiler cache when there is one; links do not.
set(compile "${CXX}")
if(LAUNCHER AND EXISTS "${LAUNCHER}")
  set(compile "${LAUNCHER}" "${CXX}")
endif()
file(MAKE_DIRECTORY "${OUT}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "cross build: failed: ${line}\n${out}${err}")
  endif()
endfunction()

# The icon: one image drawn at 256 pixels, written at the seven sizes as 32-bit images.
run("${MAGICK}" -size 256x256 xc:none -fill "#2F6FEB" -draw "roundrectangle 8,8 247,247 48,48"
    -fill white -font DejaVu-Sans-Bold -pointsize 190 -gravity center -annotate +0+6 N
    -define icon:auto-resize=256,128,64,48,32,24,16 -depth 8 -type TrueColorAlpha
    "${OUT}/app_icon.ico")

set(flags -std=c++20 -O1 -Wall -Wextra -Werror -Wno-unused-parameter -municode
    -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00
    "-I${SOURCE_ROOT}")
file(GLOB sources "${windows}/*.cpp")
list(APPEND sources "${SOURCE_ROOT}/host/common/window_geometry.cpp" "${SOURCE_ROOT}/host/common/argument_text.cpp")
set(objects)
foreach(source IN LISTS sources)
  get_filename_component(stem "${source}" NAME_WE)
  get_filename_component(folder "${source}" DIRECTORY)
  get_filename_component(folder "${folder}" NAME)
  set(object "${OUT}/${folder}_${stem}.o")
  run(${compile} ${flags} -c "${source}" -o "${object}")
  list(APPEND objects "${object}")
endforeach()

run("${WINDRES}" "-I${SOURCE_ROOT}" "-I${windows}" "-I${OUT}" -O coff "${windows}/velq.rc" -o "${OUT}/velq_res.o")
list(APPEND objects "${OUT}/velq_res.o")

# The libraries velq.exe imports: the engine layer, then one DLL per plug-in, each linked
# against the engine's exports. Their import libraries come from their own links, so the
# program links only against names the DLLs really export.
set(libraryFlags ${flags})
list(REMOVE_ITEM libraryFlags -municode)
set(libraryLink -shared -static -static-libgcc -static-libstdc++)
run(${compile} ${libraryFlags} -c "${windows}/engine/velq_engine.cpp" -o "${OUT}/engine_velq_engine.o")
run("${CXX}" ${libraryLink} -o "${OUT}/velq_engine.dll" "${OUT}/engine_velq_engine.o"
    "-Wl,--out-implib,${OUT}/libvelq_engine.a" -lshcore -lgdi32)

# dll stem, registration function, name constant in engine/plugin_names.h
set(plugins
  "emoji_picker_plugin|EmojiPickerPluginRegister|kEmojiPicker"
  "file_selector_plugin|FileSelectorPluginRegister|kFileSelector"
  "firebase_core_plugin|FirebaseCorePluginRegister|kFirebaseCore"
  "secure_storage_plugin|SecureStoragePluginRegister|kSecureStorage"
  "webrtc_plugin|WebRtcPluginRegister|kWebRtc"
  "gallery_saver_plugin|GallerySaverPluginRegister|kGallerySaver"
  "geolocation_plugin|GeolocationPluginRegister|kGeolocation"
  "audio_recorder_plugin|AudioRecorderPluginRegister|kAudioRecorder"
  "share_plugin|SharePluginRegister|kShare"
  "url_launcher_plugin|UrlLauncherPluginRegister|kUrlLauncher")
set(pluginLibraries)
foreach(plugin IN LISTS plugins)
  string(REPLACE "|" ";" fields "${plugin}")
  list(GET fields 0 stem)
  list(GET fields 1 function)
  list(GET fields 2 name)
  run(${compile} ${libraryFlags} "-DVELQ_PLUGIN_REGISTER=${function}" "-DVELQ_PLUGIN_NAME=${name}"
      -c "${windows}/plugins/plugin_library.cpp" -o "${OUT}/plugins_${stem}.o")
  run("${CXX}" ${libraryLink} -o "${OUT}/${stem}.dll" "${OUT}/plugins_${stem}.o"
      "-Wl,--out-implib,${OUT}/lib${stem}.a" "-L${OUT}" -lvelq_engine)
  execute_process(COMMAND "${OBJDUMP}" -p "${OUT}/${stem}.dll" OUTPUT_VARIABLE exports)
  if(NOT exports MATCHES "\\] ${function}\n")
    message(FATAL_ERROR "cross build: ${stem}.dll does not export ${function}")
  endif()
  list(APPEND pluginLibraries "-l${stem}")
endforeach()

run("${CXX}" -municode -mwindows -static -o "${OUT}/velq.exe" ${objects}
    "-L${OUT}" -lvelq_engine ${pluginLibraries} -ldwmapi -lole32 -lshell32)

execute_process(COMMAND "${OBJDUMP}" -p "${OUT}/velq.exe" OUTPUT_VARIABLE headers)
set(expectations "Subsystem[ \t]+00000002" "DLL Name: velq_engine.dll" "VelqViewControllerCreate"
                 "DwmSetWindowAttribute" "CommandLineToArgvW")
foreach(plugin IN LISTS plugins)
  string(REPLACE "|" ";" fields "${plugin}")
  list(GET fields 0 stem)
  list(GET fields 1 function)
  list(APPEND expectations "DLL Name: ${stem}.dll" "${function}")
endforeach()
foreach(expected IN LISTS expectations)
  if(NOT headers MATCHES "${expected}")
    message(FATAL_ERROR "cross build: velq.exe lacks ${expected}")
  endif()
endforeach()
# The version block's texts are UTF-16; the manifest is stored as it is.
file(STRINGS "${OUT}/velq.exe" versionTexts ENCODING UTF-16LE REGEX "^(1\\.1\\.5\\+7|velq\\.exe)$")
list(REMOVE_DUPLICATES versionTexts)
list(LENGTH versionTexts found)
file(STRINGS "${OUT}/velq.exe" manifest REGEX "PerMonitorV2|asInvoker")
if(NOT found EQUAL 2 OR NOT manifest)
  message(FATAL_ERROR "cross build: velq.exe lacks its version block or manifest")
endif()
message(STATUS "cross build: ${OUT}/velq.exe")
