#pragma once

#include "engine/engine_export.h"

#include <QString>

// The gallery of the desktop: album folders below the user's pictures and videos folders. The
// host's gallery service and the program's own in-process saver (when it runs without the host)
// copy files the same way.
namespace velq::engine {

// The user's videos folder when `video`, else the pictures folder; empty when there is none.
VELQ_ENGINE_EXPORT QString galleryBase(bool video);

// Whether folders can be made and written below `base`: the nearest folder of it that exists
// decides, as the missing ones are made when saving.
VELQ_ENGINE_EXPORT bool canWriteBelow(const QString& base);

// The name a copy of `name` gets in an album: the last path part only, without control and
// formatting characters, the characters other systems refuse as "_", without leading dots and
// trailing dots or blanks, not a reserved device name, at most 200 bytes with its extension kept;
// "file" when nothing is left.
VELQ_ENGINE_EXPORT QString galleryFileName(const QString& name);

// Copies the file at `path` into the folder `album` below `base` (made owner-only when missing),
// named by galleryFileName; an existing file of that name is kept and the copy gets the first
// free " (n)". The copy is readable by its owner only. `album` is one folder name; a name with a
// path in it is refused. The path of the copy, or empty when nothing was copied.
VELQ_ENGINE_EXPORT QString copyIntoAlbum(const QString& path, const QString& base, const QString& album);

}  // namespace velq::engine
