// A program on the platform layer whose main window fails in its start-up show handler, with the
// message given as argument 1 (a fixed one without). Run with "--raiser-range" it prints instead
// where the raising function lies in the program file: its start and end offset, in hex.
#include "platform/application.h"
#include "platform/startup_failure.h"
#include "shared/error.h"
#include "test_forms.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {
QString failureMessage = QStringLiteral("'x' ist kein gültiger Wert");
}

// The raise site the report must name. Exported (the program is linked with its symbols
// exported), so that the range mode finds its size.
[[gnu::noinline]] void RaiseInShowHandler()
{
    Raise(ConvertError(failureMessage));
}

namespace {
int PrintRaiserRange()
{
    Dl_info info{};
    void* symbolEntry = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&RaiseInShowHandler), &info, &symbolEntry,
                RTLD_DL_SYMENT) == 0 ||
        symbolEntry == nullptr || info.dli_saddr == nullptr)
        return 2;
    const auto* symbol = static_cast<const ElfW(Sym)*>(symbolEntry);
    const auto start =
        reinterpret_cast<quintptr>(info.dli_saddr) - reinterpret_cast<quintptr>(info.dli_fbase);
    std::printf("%llx %llx\n", static_cast<unsigned long long>(start),
                static_cast<unsigned long long>(start + symbol->st_size));
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--raiser-range") == 0)
        return PrintRaiserRange();
    if (argc > 1)
        failureMessage = QString::fromUtf8(argv[1]);
    int qtArgumentCount = 1;
    QApplication qtApplication(qtArgumentCount, argv);
    platform::Application application(argv[0]);
    MainTestForm::configure = [](MainTestForm& form) {
        form.onShow = [] { RaiseInShowHandler(); };
    };
    try {
        application.Initialize();
        application.CreateForm(MainWindow);
        application.CreateForm(SecondWindow);
        return application.Run();
    } catch (...) {
        return platform::ReportStartupFailure(std::current_exception());
    }
}
