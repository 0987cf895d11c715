// Program entry: the application, the main window, the equalizer and the
// version box, in that order; then the file named on the command line, or the
// built-in sample picture, and the message loop until the main window closes.
#include "ui/Application.h"
#include "ui/ImageWin.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QIcon>
#include <exception>
#include <memory>
#include <new>

namespace {
// Every rendered size, so that title bars, task bars and switchers each get a
// sharp picture instead of a scaled one.
QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/icons/ondelle-%1.png").arg(size), QSize(size, size));
    return icon;
}
}  // namespace

int main(int argc, char** argv)
{
    OndelleApplication app(argc, argv);
    app.setWindowIcon(ApplicationIcon());
    // Lets the desktop match our windows to the installed desktop entry.
    app.setDesktopFileName("org.ondelle.Ondelle");
    // Floating image windows and tool windows do not keep the program alive:
    // it ends when the main window closes.
    app.setQuitOnLastWindowClosed(false);
    InstallImageWindowFactory();
    try {
        auto form1 = std::make_unique<TForm1>();
        auto form2 = std::make_unique<TForm2>();
        auto aboutBox = std::make_unique<TAboutBox>();
        QObject::connect(form1.get(), &TForm1::Closed, &app, &QCoreApplication::quit);

        OpenStartupImage(*form1, QCoreApplication::arguments());
        form1->show();
        return app.exec();
    } catch (const std::bad_alloc&) {
        ShowException("Out of memory.");
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("");
    }
    // Start-up failed before the message loop: the program ends.
    return 1;
}
