/*
 * Every 10 ms, looks for an active modal message box, records its text and clicks OK.
 */
#include "dialog_closer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

DialogCloser::DialogCloser()
{
    connect(&poll_, &QTimer::timeout, this, &DialogCloser::CloseOpenDialog);
    poll_.start(10);
}

void DialogCloser::CloseOpenDialog()
{
    // Null when nothing modal is open; other modal widgets fail the cast and stay open.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible())
        return;
    texts_ << box->text();
    box->button(QMessageBox::Ok)->click();
}
