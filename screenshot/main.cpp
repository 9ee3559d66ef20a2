#include "screenshot.h"
#include "standardstreams.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before anything opens a file or a socket: with standard output closed,
    // the display connection would otherwise take descriptor 1 and the image
    // would be written into it.
    if (!ensureStandardStreams())
        return 1;

    QApplication app(argc, argv);

    Screenshot screenshot(app.devicePixelRatio());
    screenshot.setWindowState(Qt::WindowFullScreen);
    screenshot.setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);

    return app.exec();
}
