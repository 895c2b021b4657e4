#pragma once

#include <QByteArray>
#include <QString>

class QTemporaryDir;

// A complete settings file as a save writes it.
QByteArray CompleteSettingsFile(const QString& user, const QString& password, const QString& host,
                                int minutes);

// The program keeps its settings file beside argument 0, so a test runs a copy of it in a
// directory of its own: copies program into directory beside a settings file holding settings.
// Returns the copy's path, or nothing when either file cannot be written.
QString CopyProgramBesideSettings(const QString& program, const QTemporaryDir& directory,
                                  const QByteArray& settings);
