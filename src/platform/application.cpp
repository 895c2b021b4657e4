#include "application.h"

#include "exposure_watch.h"
#include "form.h"
#include "message_dialog.h"
#include "shared/error.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QThread>
#include <stdexcept>
#include <utility>

namespace platform {

namespace {
Application* instance = nullptr;
} // namespace

Application::Application(QByteArray argument0) : argument0_(std::move(argument0))
{
    if (instance != nullptr)
        throw std::logic_error("only one application object may exist");
    exposureWatch_ = std::make_unique<ExposureWatch>();
    instance = this;
}

Application::~Application()
{
    DestroyForms();
    instance = nullptr;
}

Application& Application::Instance()
{
    if (instance == nullptr)
        throw std::logic_error("no application object exists");
    return *instance;
}

void Application::Initialize()
{
    // Hidden windows are common here (the settings window hides and comes back); only closing
    // the main window ends the program.
    QCoreApplication* core = QCoreApplication::instance();
    if (auto* gui = qobject_cast<QGuiApplication*>(core))
        gui->setQuitOnLastWindowClosed(false);
}

int Application::Run()
{
    try {
        for (const Registration& registration : registrations_) {
            Form* form = nullptr;
            try {
                form = registration.create();
            } catch (...) {
                registration.clearVariable();
                throw;
            }
            forms_.push_back({std::unique_ptr<Form>(form), registration.clearVariable});
            if (mainForm_ == nullptr)
                mainForm_ = form;
            if (form->ShownAtCreation())
                form->Show();
            if (terminated_)
                break;
        }
        if (mainForm_ != nullptr && !terminated_)
            mainForm_->Show();
        if (terminated_) {
            // The main window closed during start-up (inside a modal showing), before the event
            // loop ever ran. Qt keeps the request to leave its loops until a main loop takes
            // it; one empty pass does, so that later event loops of this process run again.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                Qt::QueuedConnection);
            QCoreApplication::exec();
        } else if (mainForm_ != nullptr) {
            RunNestedLoop([] { return QCoreApplication::exec(); });
        }
    } catch (...) {
        DestroyForms();
        throw;
    }
    DestroyForms();
    return 0;
}

void Application::Dispatch(const std::function<void()>& handler)
{
    if (terminated_)
        return;
    if (painting_) {
        heldHandlers_.push_back(handler);
        return;
    }
    if (handlerDepthPerLoop_.empty()) {
        handler();
        return;
    }
    const std::size_t loop = handlerDepthPerLoop_.size() - 1;
    ++handlerDepthPerLoop_[loop];
    try {
        handler();
    } catch (...) {
        // Only the outermost handler of a loop hands the failure to the default handler; a
        // handler called by another one passes it on to its caller first.
        if (--handlerDepthPerLoop_[loop] > 0)
            throw;
        HandleException(std::current_exception());
        return;
    }
    --handlerDepthPerLoop_[loop];
}

void Application::BeforeBlockingCall()
{
    const QApplication* widgets = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (instance != nullptr && widgets != nullptr && QThread::currentThread() == widgets->thread())
        instance->PaintPendingWindows();
}

void Application::PaintPendingWindows()
{
    if (painting_ || terminated_)
        return;
    painting_ = true;
    const auto done = qScopeGuard([this] {
        painting_ = false;
        RunHeldHandlersLater();
    });
    WaitForFirstExposures();
    // What the windows have pending (updates their controls asked for) is painted and handed to
    // the window system now; a window already on screen and unchanged is left as it is.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void Application::WaitForFirstExposures()
{
    // A window just put on screen is drawn as soon as the window system exposes it, which takes
    // passes of the event loop. User input, timers and sockets stay for later.
    constexpr QEventLoop::ProcessEventsFlags exposureOnly = QEventLoop::ExcludeUserInputEvents |
                                                            QEventLoop::ExcludeSocketNotifiers |
                                                            QEventLoop::X11ExcludeTimers;
    bool passed = false;
    while (exposureWatch_->AnyWindowAwaitsFirstExposure()) {
        if (passed)
            QThread::msleep(5);
        QCoreApplication::processEvents(exposureOnly);
        passed = true;
    }
    // Qt's xcb plugin moves the user input that such a pass meets into a queue of its own, and
    // takes that queue up only at a turn of the event loop that something has woken. Input that
    // arrives later, while the call blocks, wakes the loop by itself; input met here would wait
    // for the next event from the window system, such as a mouse move, without this wake-up.
    // Checked with Qt 6.4 (Debian 12) and Qt 6.8 (Debian 13).
    if (passed)
        QCoreApplication::eventDispatcher()->wakeUp();
}

void Application::RunHeldHandlersLater()
{
    for (std::function<void()>& handler : heldHandlers_) {
        QMetaObject::invokeMethod(
            &heldHandlersContext_, [this, handler = std::move(handler)] { Dispatch(handler); },
            Qt::QueuedConnection);
    }
    heldHandlers_.clear();
}

void Application::HandleException(const std::exception_ptr& failure)
{
    ShowErrorMessage(WithFullStop(MessageOf(failure)));
}

void Application::Terminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    QCoreApplication::exit(0);
}

int Application::RunNestedLoop(const std::function<int()>& runLoop)
{
    if (terminated_)
        return 0;
    handlerDepthPerLoop_.push_back(0);
    const auto pop = qScopeGuard([this] { handlerDepthPerLoop_.pop_back(); });
    return runLoop();
}

void Application::DestroyForms()
{
    while (!forms_.empty()) {
        CreatedForm created = std::move(forms_.back());
        forms_.pop_back();
        if (created.form.get() == mainForm_)
            mainForm_ = nullptr;
        created.clearVariable();
        created.form.reset();
    }
}

} // namespace platform
