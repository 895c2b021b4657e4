#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// Closes each message dialog that opens while it lives, as a user pressing OK would, and keeps
// the texts it saw. Armed before the code under test opens a dialog; it works from inside the
// dialog's own event loop.
class DialogCloser : public QObject
{
public:
    DialogCloser();

    QStringList texts() const { return texts_; }

private:
    void CloseOpenDialog();

    QTimer poll_;
    QStringList texts_;
};
