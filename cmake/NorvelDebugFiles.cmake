# Run by CPack on its staging folder before it makes the Debian package: the program's own
# binaries are stripped, and what debugging information they carry (symbols and line tables;
# the rest stays in the build folder's .dwo files) goes into debug files beside the package,
# each linked from its binary by name (GNU debug link). The archive
# norvel_<version>_<arch>.debug.tar.xz, unpacked at /, puts them where gdb looks:
# /usr/lib/debug/<the binary's path>.debug. The prebuilt TDLib comes stripped and stays as is.
find_program(NORVEL_OBJCOPY objcopy REQUIRED)
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
set(debug_root "${CPACK_PACKAGE_DIRECTORY}/debug-files")
file(REMOVE_RECURSE "${debug_root}")
file(GLOB_RECURSE binaries RELATIVE "${stage}" "${stage}/usr/lib/norvel/*")
foreach(binary IN LISTS binaries)
  if(binary MATCHES "/libtdjson\\.so$" OR IS_SYMLINK "${stage}/${binary}")
    continue()
  endif()
  file(READ "${stage}/${binary}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  set(debug_file "${debug_root}/usr/lib/debug/${binary}.debug")
  get_filename_component(debug_folder "${debug_file}" DIRECTORY)
  file(MAKE_DIRECTORY "${debug_folder}")
  foreach(step
      "--only-keep-debug;--compress-debug-sections=zlib;${stage}/${binary};${debug_file}"
      "--strip-unneeded;--remove-section=.comment;${stage}/${binary}"
      "--add-gnu-debuglink=${debug_file};${stage}/${binary}")
    execute_process(COMMAND "${NORVEL_OBJCOPY}" ${step} RESULT_VARIABLE failed ERROR_VARIABLE why)
    if(failed)
      message(FATAL_ERROR "objcopy ${step}: ${why}")
    endif()
  endforeach()
endforeach()
set(archive "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_amd64.debug.tar.xz")
# xz's level: 6 unless the packing names another (`cpack -D NORVEL_DEBUG_ARCHIVE_LEVEL=1`, as
# the package's test does): the debug sections come compressed already, and 6 makes the
# archive a tenth smaller than 1 at ten times the time.
if(NOT DEFINED NORVEL_DEBUG_ARCHIVE_LEVEL)
  set(NORVEL_DEBUG_ARCHIVE_LEVEL 6)
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" "-DARCHIVE=${archive}" "-DLEVEL=${NORVEL_DEBUG_ARCHIVE_LEVEL}"
  -P "${CMAKE_CURRENT_LIST_DIR}/NorvelDebugArchive.cmake" WORKING_DIRECTORY "${debug_root}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not write ${archive}")
endif()
file(REMOVE_RECURSE "${debug_root}")
