/*
 * Shows a critical box with one OK button, parented to the active window, inside
 * Application::RunNestedLoop. Once the application has terminated, no box is shown.
 */
#include "message_dialog.h"

#include "application.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

void ShowErrorMessage(const QString& message)
{
    Application& application = Application::Instance();
    if (application.Terminated())
        return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Fehler"), message, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    application.RunNestedLoop([&box] { return box.exec(); });
}

} // namespace platform
