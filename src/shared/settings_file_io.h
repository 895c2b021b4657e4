#pragma once

#include <QByteArray>
#include <chrono>
#include <optional>

// A real settings file is a few hundred bytes; anything far above is not one, and reading it
// whole could take the machine's memory. Nothing larger is read or written.
constexpr qint64 MaxSettingsFileSize = 1024 * 1024;

// Reads lock the file shared and writes exclusively, so that two running copies of the program
// never see each other's half-written file. A lock that another program keeps longer than this
// fails the read or write instead of holding the program.
constexpr std::chrono::milliseconds SettingsFileLockWait{3000};

// Paths are bytes as the operating system gives them, so that a folder whose name is not valid
// UTF-8 is still found. Errors are SettingsFileError.

// Everything up to and including the last '/', empty when there is none.
QByteArray DirectoryPart(const QByteArray& path);

// The whole file at path, or nothing when the path names no file (missing, a dangling link, or a
// directory). Throws when the file exists but cannot be read, is no regular file, is larger than
// MaxSettingsFileSize (refused before it is read) or stays locked by a writer.
std::optional<QByteArray> ReadFileIfPresent(const QByteArray& path);

// Puts bytes into the file at path, following symbolic links, so that the file stays what it is to
// its owner: owner, group, permission bits, access list, the extended attributes this process can
// see, file flags and hard links are kept.
// - A new file is written to a temporary file in the same directory and renamed into place, owner
//   read and write only.
// - An existing file with one link is replaced the same way, atomically, when the temporary file
//   can be created there and given the file's owner, group, permission bits, extended attributes
//   and file flags. Attributes this process cannot list (trusted.* without CAP_SYS_ADMIN) are not
//   among them.
// - Otherwise (more than one link, a directory this process may not create files in, an owner,
//   group, permission bit, attribute or file flag it may not give away) the file is rewritten in
//   place: its new length reserved, written, cut to the new length and synced. A write that fails
//   part-way puts the old bytes back and gives back what the reservation took; where putting them
//   back fails too, the error says that the file may be damaged.
// An existing file is locked exclusively throughout. Bytes above MaxSettingsFileSize, an existing
// file that this process may not open for reading and writing, that is no regular file or that
// stays locked make it fail before anything changes.
void WriteSettingsFile(const QByteArray& path, const QByteArray& bytes);

// As WriteSettingsFile, for a read that writes back the normal form of what it loaded: the write
// goes ahead only while the file, once locked, still holds exactly the bytes loaded (with none
// loaded: while the path still names no file). Otherwise another writer has changed the file since
// the load; its file is the newer one and stays as it is, without an error.
void WriteSettingsFileIfUnchanged(const QByteArray& path, const QByteArray& bytes,
                                  const std::optional<QByteArray>& loaded);
