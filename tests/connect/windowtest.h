// Helpers shared by the main-window tests: a stand-in for the tray, a
// credentials file in the private home, and look-ups into the window.
#pragma once

#include "configpaths.h"
#include "connectdialog.h"
#include "messagedialogs.h"
#include "records.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

#include <memory>

// Receives the window's minimizeToTray().
class FakeTray : public QObject
{
    Q_OBJECT
public:
    int minimized = 0;
public slots:
    void minimizedToTray() { ++minimized; }
};

namespace WindowTest {

inline void writeCredentials(const QByteArray &yaml)
{
    const QString path = ConfigPaths::credentialsYaml();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(yaml);
}

inline QByteArray readCredentials()
{
    QFile file(ConfigPaths::credentialsYaml());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void clearConfig()
{
    QDir(ConfigPaths::configDir()).removeRecursively();
}

// The workspaces in bar order, read from the bar's layout.
inline QList<Workspace *> barOrder(ConnectDialog *window)
{
    QList<Workspace *> order;
    auto *bar = window->findChild<QLayout *>(QStringLiteral("scroll_v_layout"));
    for (int i = 0; i < bar->count(); ++i) {
        QWidget *w = bar->itemAt(i)->widget();
        for (Workspace *ws : window->allWorkspaces()) {
            if (ws->barEntry == w)
                order.append(ws);
        }
    }
    return order;
}

inline Session *signInSession(const Workspace *ws)
{
    return ws->sessions.value(QString());
}

inline QString hostOf(const Workspace *ws)
{
    return signInSession(ws)->workspaceEdit->text();
}

// Every top-level dialog of the dialogs module that is visible.
inline QList<QDialog *> openDialogs()
{
    QList<QDialog *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(w);
        if (dialog && dialog->isVisible() &&
            dialog->findChild<QWidget *>(QStringLiteral("dialog_widget")))
            found.append(dialog);
    }
    return found;
}

// Lets deleteLater() and queued calls run.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace WindowTest
