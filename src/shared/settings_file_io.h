#pragma once

#include <QByteArray>
#include <optional>

// A real settings file is a few hundred bytes; anything far above is not one, and reading it
// whole could take the machine's memory.
constexpr qint64 MaxSettingsFileSize = 1024 * 1024;

// Paths are bytes as the operating system gives them, so that a folder whose name is not valid
// UTF-8 is still found. Errors are SettingsFileError.

// Everything up to and including the last '/', empty when there is none.
QByteArray DirectoryPart(const QByteArray& path);

// The whole file at path, or nothing when the path names no file (missing, a dangling link, or a
// directory). Throws when the file exists but cannot be read, is no regular file, or is larger
// than MaxSettingsFileSize (refused before it is read).
std::optional<QByteArray> ReadFileIfPresent(const QByteArray& path);

// Puts bytes into the file at path, following symbolic links, so that the file stays what it is to
// its owner: owner, group, permission bits and hard links are kept.
// - A new file is written to a temporary file in the same directory and renamed into place, owner
//   read and write only.
// - An existing file with one link is replaced the same way, atomically, when the temporary file
//   can be created there and given the file's owner, group and permission bits.
// - Otherwise (more than one link, a directory this process may not create files in, an owner or
//   group it may not give away) the file is rewritten in place: written, cut to the new length and
//   synced.
// An existing file that this process may not open for writing, or that is no regular file, makes
// it fail before anything changes.
void WriteSettingsFile(const QByteArray& path, const QByteArray& bytes);
