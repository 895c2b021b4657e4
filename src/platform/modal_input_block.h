#pragma once

#include <QObject>

class QWidget;

namespace platform {

class Form;

// While a window of the program is shown modally, user input goes to that window alone: input
// aimed at the program's other windows (clicks, keys, shortcuts, the close box) is dropped, and a
// window that the window manager activates hands the activation on to the modal one. Dialogs that
// are no windows of the program (message boxes) are left to Qt's own modality.
//
// Qt's own modality cannot serve here: it takes effect only when a window is put on screen, so a
// window that is already visible would have to leave the screen and come back, and a window
// manager still busy with its first showing loses it.
class ModalInputBlock : public QObject
{
public:
    // Blocks until destroyed. Blocks nest; the innermost one decides.
    explicit ModalInputBlock(Form& modalWindow);
    ~ModalInputBlock() override;
    ModalInputBlock(const ModalInputBlock&) = delete;
    ModalInputBlock& operator=(const ModalInputBlock&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The program's window that the receiver of an event belongs to, if it belongs to one.
    static Form* FormOf(QObject* receiver);

    Form& modalWindow_;
    ModalInputBlock* enclosing_;
};

} // namespace platform
