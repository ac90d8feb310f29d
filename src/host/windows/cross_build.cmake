# Builds velq.exe for Windows x64 with the mingw-w64 cross compiler, as a check that the
# Windows side compiles, takes its resources and links against the embedding library's and the
# plug-ins' exports. Those libraries are not on this machine: import libraries are made from
# the names the program imports, so the link proves every call has a declaration to match.
#
#   cmake -DSOURCE_ROOT=<src> -DOUT=<dir> -DCXX=<g++> -DWINDRES=<windres> -DDLLTOOL=<dlltool>
#         -DOBJDUMP=<objdump> -DMAGICK=<convert> -P cross_build.cmake
cmake_minimum_required(VERSION 3.25)

foreach(tool CXX WINDRES DLLTOOL OBJDUMP MAGICK)
  if(NOT ${tool} OR NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "cross build: ${tool} is missing (scripts/bootstrap.sh installs mingw-w64 and imagemagick)")
  endif()
endforeach()

set(windows "${SOURCE_ROOT}/host/windows")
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
  run("${CXX}" ${flags} -c "${source}" -o "${object}")
  list(APPEND objects "${object}")
endforeach()

run("${WINDRES}" "-I${SOURCE_ROOT}" "-I${windows}" "-I${OUT}" -O coff "${windows}/velq.rc" -o "${OUT}/velq_res.o")
list(APPEND objects "${OUT}/velq_res.o")

# Import libraries for what velq.exe takes from other DLLs, from the names it declares.
function(import_library dll header)
  file(STRINGS "${header}" lines REGEX "__declspec\\(dllimport\\)")
  set(def "LIBRARY ${dll}\nEXPORTS\n")
  foreach(line IN LISTS lines)
    string(REPLACE "__declspec(dllimport)" "" line "${line}")
    string(REGEX MATCH "([A-Za-z0-9_]+)\\(" name "${line}")
    set(def "${def}  ${CMAKE_MATCH_1}\n")
  endforeach()
  get_filename_component(stem "${dll}" NAME_WE)
  file(WRITE "${OUT}/${stem}.def" "${def}")
  run("${DLLTOOL}" -d "${OUT}/${stem}.def" -D "${dll}" -l "${OUT}/lib${stem}.a")
endfunction()
import_library(velq_engine.dll "${windows}/engine_embedding.h")
import_library(velq_plugins.dll "${windows}/native_plugin_libraries.h")

run("${CXX}" -municode -mwindows -static -o "${OUT}/velq.exe" ${objects}
    "-L${OUT}" -lvelq_engine -lvelq_plugins -ldwmapi -lole32 -lshell32)

execute_process(COMMAND "${OBJDUMP}" -p "${OUT}/velq.exe" OUTPUT_VARIABLE headers)
foreach(expected "Subsystem[ \t]+00000002" "DLL Name: velq_engine.dll" "DLL Name: velq_plugins.dll"
                 "VelqViewControllerCreate" "UrlLauncherPluginRegister" "DwmSetWindowAttribute"
                 "CommandLineToArgvW")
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
