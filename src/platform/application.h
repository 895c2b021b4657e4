#pragma once

#include <QByteArray>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class ExposureWatch;
class Form;

// The application object: registers the windows, creates them in order, shows the main window
// and runs the event loop until the main window closes. It is also the one dispatch point through
// which every event handler runs.
class Application
{
public:
    // A QApplication must exist. argument0 is argument 0 of the command line, as passed.
    explicit Application(QByteArray argument0);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application& Instance();

    void Initialize();

    // Only registers the window: nothing is created and the variable stays null until Run.
    template <class T> void CreateForm(T*& variable)
    {
        registrations_.push_back({[&variable]() -> Form* {
                                      variable = new T();
                                      return variable;
                                  },
                                  [&variable] { variable = nullptr; }});
    }

    // Creates the registered windows in order (a window whose layout marks it visible is shown
    // while it is created), shows the first one as the main window, then runs the event loop
    // until the main window closes. Returns the exit code 0. A failure before the loop runs
    // destroys the windows and leaves this call.
    int Run();

    Form* MainForm() const { return mainForm_; }
    QByteArray ParamStr0() const { return argument0_; }

    // Runs an event handler. Once an event loop runs, an exception that escapes the outermost
    // handler of that loop goes to the default exception handler; before any loop runs it
    // leaves this call. While the windows are painted before a blocking call, a handler is not
    // run but queued, to run through here once the event loop takes its next turn; such a handler
    // comes from an event and holds no reference to its caller.
    void Dispatch(const std::function<void()>& handler);

    // Called by every call that blocks the event-loop thread while it waits for another party
    // (an HTTP request), right before it blocks, so that no window stays unpainted for the wait:
    // waits (briefly) for the windows just put on screen to be exposed, then paints what the
    // windows have pending. No handler runs meanwhile (see Dispatch), and no user input or timer
    // event is taken: those are handled once the event loop takes its next turn. Does nothing
    // without an application object, off the event-loop thread, or from inside its own painting.
    static void BeforeBlockingCall();

    // The default exception handler: shows the message in a modal error dialog.
    void HandleException(const std::exception_ptr& failure);

    // Ends the program: every event loop, the main one and the nested ones, returns, and no
    // further handler runs. Called when the main window closes.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Runs a nested event loop (modal showing, message dialog) as one dispatch level.
    int RunNestedLoop(const std::function<int()>& runLoop);

    // Destroys the windows in reverse order of creation and sets their variables back to null.
    void DestroyForms();

private:
    void PaintPendingWindows();
    void WaitForFirstExposures();
    void RunHeldHandlersLater();

    struct Registration
    {
        std::function<Form*()> create;
        std::function<void()> clearVariable;
    };
    struct CreatedForm
    {
        std::unique_ptr<Form> form;
        std::function<void()> clearVariable;
    };

    QByteArray argument0_;
    std::vector<Registration> registrations_;
    std::vector<CreatedForm> forms_;
    Form* mainForm_ = nullptr;
    bool terminated_ = false;
    // One entry per running event loop: how many handlers of that loop are running.
    std::vector<int> handlerDepthPerLoop_;
    // Set while the windows are painted before a blocking call; handlers due meanwhile wait here.
    bool painting_ = false;
    std::vector<std::function<void()>> heldHandlers_;
    std::unique_ptr<ExposureWatch> exposureWatch_;
    // Context of the queued calls that run the held handlers: they go with the application.
    QObject heldHandlersContext_;
};

} // namespace platform
