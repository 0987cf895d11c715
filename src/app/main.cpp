#include "ui/Application.h"

#include <QMainWindow>

int main(int argc, char** argv)
{
    OndelleApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Ondelle Ver.2022.03.01");
    window.resize(848, 556);
    window.show();
    return app.exec();
}
