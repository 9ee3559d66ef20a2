// Helpers shared by the main-window tests: a stand-in for the tray, a
// credentials file in the private home, opening the window, and look-ups into
// the window.
#pragma once

#include "configpaths.h"
#include "connectdialog.h"
#include "messagedialogs.h"
#include "records.h"
#include "robotstree.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidgetItem>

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

// Hands the window `robots` as the listing for the sign-in session `signIn`;
// whether the window took it.
inline bool listRobots(ConnectDialog *window, Session *signIn, const QList<RobotInfo *> &robots)
{
    return QMetaObject::invokeMethod(window, "robotsListed", Q_ARG(Session *, signIn),
                                     Q_ARG(QList<RobotInfo *>, robots));
}

// The row of robot `id` in the workspace's tree, or null.
inline QTreeWidgetItem *rowItem(const Workspace *ws, const QString &id)
{
    QTreeWidgetItem *header = ws->tree->topLevelItem(0);
    for (int i = 0; i < header->childCount(); ++i) {
        if (header->child(i)->data(0, Qt::UserRole).toString() == id)
            return header->child(i);
    }
    return nullptr;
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

// Deletes the dialogs a test left open, and what they left queued.
inline void deleteDialogs()
{
    for (QDialog *dialog : openDialogs())
        delete dialog;
    settle();
}

// The main window on the credentials file as it stands, with what its
// construction queued run.
inline std::unique_ptr<ConnectDialog> openWindow(QObject *tray, bool autoSignIn = false)
{
    auto window = std::make_unique<ConnectDialog>(tray, autoSignIn);
    settle();
    return window;
}

// The same, made the active window; null when it does not become active.
inline std::unique_ptr<ConnectDialog> openActiveWindow(QObject *tray)
{
    auto window = openWindow(tray);
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    return window;
}

} // namespace WindowTest
