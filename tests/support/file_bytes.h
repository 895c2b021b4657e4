#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A test's files by their path's bytes, as the program passes paths: QFile takes a path as text
// and cannot reach a folder whose name is not valid UTF-8.

// The whole file, or "<unreadable>" when it cannot be read (a missing file among them).
QByteArray ReadFileBytes(const QByteArray& path);

// Creates or truncates the file and writes bytes into it; throws std::runtime_error when it cannot.
void WriteFileBytes(const QByteArray& path, const QByteArray& bytes);

// Every entry of the directory, hidden ones included (a temporary file left behind shows).
QStringList DirectoryEntries(const QString& directory);

// Removes the directory and everything in it, by the paths' bytes: QTemporaryDir cannot remove an
// entry whose name is not valid UTF-8. Does not cross into a mounted file system.
void RemoveDirectoryTree(const QByteArray& directory);
