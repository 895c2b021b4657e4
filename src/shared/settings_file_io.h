#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The whole file at path, or nothing when the path names no file (missing, a dangling link, or a
// directory). Throws SettingsFileError when the file exists but cannot be read.
std::optional<QByteArray> ReadFileIfPresent(const QString& path);

// Replaces the file at path with bytes so that a crash leaves either the old or the new contents,
// never a partial file: a temporary file in the same directory is written, synced and renamed over
// the file. A symbolic link is followed and its target replaced. An existing file keeps its
// permission bits; a new one is readable and writable by its owner only. An existing file that
// this process may not open for writing, or a directory it may not create files in, makes it fail
// before anything changes. Throws SettingsFileError.
void ReplaceFileDurably(const QString& path, const QByteArray& bytes);
