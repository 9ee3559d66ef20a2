#include "screenshot.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    Screenshot screenshot(app.devicePixelRatio());
    screenshot.setWindowState(Qt::WindowFullScreen);
    screenshot.setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);

    return app.exec();
}
