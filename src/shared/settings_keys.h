#pragma once

#include <QString>

// The settings file's one section and its keys, in the order a save writes them.
namespace SettingsKeys {
inline const QString Section = QStringLiteral("Tolvex");
inline const QString Benutzername = QStringLiteral("Benutzername");
inline const QString Passwort = QStringLiteral("Passwort");
inline const QString Hostname = QStringLiteral("Hostname");
inline const QString Einstellungen = QStringLiteral("Einstellungen");
inline const QString UpdateIntervall = QStringLiteral("UpdateIntervall");
// The value of "Einstellungen" once a complete setup was saved.
inline const QString CompletionMark = QStringLiteral("Ja");
} // namespace SettingsKeys
