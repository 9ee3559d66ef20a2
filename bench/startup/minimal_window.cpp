// The baseline of the start-up benchmark: a Qt Widgets program showing one
// 993 x 568 window and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal Window"));
    window.resize(993, 568);
    window.show();
    return app.exec();
}
