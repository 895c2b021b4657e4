// tolvex-capture-window: saves what an X11 window shows on screen, including whatever lies on top
// of it (an open drop-down list, say), as a PNG file.
//
// Usage: tolvex-capture-window <window id> <file.png>
// The window id is decimal, as xdotool prints it, or hexadecimal with "0x".

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char* argv[])
{
    // Grabbing another program's window needs the X11 platform, whatever the environment says.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: tolvex-capture-window <window id> <file.png>\n", stderr);
        return 2;
    }

    bool isNumber = false;
    const WId window = arguments[1].toULongLong(&isNumber, 0);
    if (!isNumber || window == 0) {
        std::fprintf(stderr, "tolvex-capture-window: not a window id: %s\n",
                     qPrintable(arguments[1]));
        return 2;
    }

    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window);
    if (shot.isNull()) {
        std::fprintf(stderr, "tolvex-capture-window: cannot grab window %s\n",
                     qPrintable(arguments[1]));
        return 1;
    }
    if (!shot.save(arguments[2], "PNG")) {
        std::fprintf(stderr, "tolvex-capture-window: cannot write %s\n", qPrintable(arguments[2]));
        return 1;
    }
    return 0;
}
