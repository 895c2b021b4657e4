/*
 * Builds the bytes of a finished settings file and puts a copy of the program beside it in a
 * temporary directory, so a test can run the program on settings of its choosing.
 */
#include "program_files.h"

#include "shared/password_encoding.h"

#include <QFile>
#include <QTemporaryDir>

QByteArray CompleteSettingsFile(const QString& user, const QString& password, const QString& host,
                                int minutes)
{
    // The password is written in the form Verschluesseln gives, and the interval in minutes. Each
    // line ends in a single LF, and an empty line ends the file.
    return "\xEF\xBB\xBF[Tolvex]\nBenutzername=" + user.toUtf8() +
           "\nPasswort=" + Verschluesseln(password).toUtf8() + "\nHostname=" + host.toUtf8() +
           "\nEinstellungen=Ja\nUpdateIntervall=" + QByteArray::number(minutes) + "\n\n";
}

QString CopyProgramBesideSettings(const QString& program, const QTemporaryDir& directory,
                                  const QByteArray& settings)
{
    const QString copy = directory.filePath(QStringLiteral("tolvex-client"));
    QFile file(directory.filePath(QStringLiteral("Settings.cfg")));
    // Any failed step returns an empty string: an invalid directory, a copy refused because its
    // target already exists, or a short write.
    if (!directory.isValid() || !QFile::copy(program, copy) || !file.open(QIODevice::WriteOnly) ||
        file.write(settings) != settings.size())
        return {};
    return copy;
}
