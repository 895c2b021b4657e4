#pragma once

#include <QWidget>

class QEventLoop;

namespace platform {

enum class CloseAction
{
    None,
    Hide
};

// A window of the program. Its layout comes from a Qt Designer form; the layout binds events to
// handler methods by name through dynamic properties: "OnShow" and "OnClose" on the window,
// "OnClick" on buttons and menu actions. A layout marks a window shown at its creation with the
// dynamic property "shownAtCreation". A layout whose minimum and maximum sizes are equal gives a
// window of fixed size without a maximise button.
//
// Handlers are slots of the derived class: OnShow and OnClick take no argument, OnClose takes
// (platform::CloseAction&). Every handler runs through Application::Dispatch.
class Form : public QWidget
{
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);

    // Hidden: put on screen (centred the first time), run the show handler, put the focus on the
    // first control of the focus order that can take it now, activate.
    // Visible: only brought to the front. While its own show handler runs: nothing.
    void Show();
    // Shows the window as Show does, or only brings it to the front when it is visible, then
    // waits in a nested event loop until the window closes. Meanwhile input goes to this window
    // alone; timers and the window system's other events go on.
    void ShowModal();
    // Runs the close handler with the proposed action Hide, then hides the window; closing the
    // main window ends the program. A window shown modally is closed once the running handler
    // has returned, which ends its modal showing.
    void Close();
    // Hides or shows the window without running the show or close handler.
    void SetVisible(bool visible);
    void Minimize();

    bool ShownAtCreation() const;
    bool IsShownModally() const { return modalLoop_ != nullptr; }

protected:
    // To be called by the derived class once its layout is loaded (after setupUi).
    void LayoutLoaded();

    void closeEvent(QCloseEvent* event) override;

private:
    void RunShowHandler();
    void FocusFirstControl();
    void CloseNow();
    // Throws when the layout names a handler that this window does not have.
    void RequireHandler(const QByteArray& signature) const;
    void CallHandler(const QByteArray& name);

    QByteArray onShow_;
    QByteArray onClose_;
    bool showHandlerRunning_ = false;
    bool shownBefore_ = false;
    bool closeQueued_ = false;
    QEventLoop* modalLoop_ = nullptr;
};

} // namespace platform
