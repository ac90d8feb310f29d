# Writes the folder `usr` of the working folder into the xz-compressed tar ARCHIVE at xz level
# LEVEL, its paths relative to the working folder (so the archive unpacks at /):
#   cmake -DARCHIVE=<file> -DLEVEL=<0-9> -P NorvelDebugArchive.cmake
# `cmake -E tar` writes the same archive at a fixed level.
file(ARCHIVE_CREATE OUTPUT "${ARCHIVE}" PATHS usr COMPRESSION XZ COMPRESSION_LEVEL ${LEVEL})
