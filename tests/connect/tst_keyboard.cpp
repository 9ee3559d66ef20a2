// The main window by keyboard: Escape, where the keyboard starts, the order
// of the sign-in form, a robot row's menu and the log search keys.
#include "windowtest.h"

#include "qbutton.h"
#include "qloadingbutton.h"
#include "robotstree.h"
#include "workspacebar.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

using namespace WindowTest;

namespace {

const QByteArray storedEntry = "  a.lumenforge.io:\n"
                               "    identity: ann@example.com\n"
                               "    password: cGFzc3dvcmQtYQ==\n"
                               "    robots: []\n";

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

    FakeTray tray;

    // Shows a robot session's log page with `text` in its view.
    Session *logPageWith(ConnectDialog *window, const QString &text)
    {
        Workspace *ws = window->current();
        Session *s = window->createSession(
            ws, new RobotInfo(QStringLiteral("r1"), QStringLiteral("Robot 1")), QModelIndex());
        s->logView->setPlainText(text);
        window->shownPage()->hide();
        s->logPage->show();
        return s;
    }

    // The stored workspace signed in, its robots r1 and r2 listed.
    std::unique_ptr<ConnectDialog> openListed()
    {
        writeCredentials("credentials:\n" + storedEntry);
        auto window = openActiveWindow(&tray);
        if (!window)
            return nullptr;
        const QList<RobotInfo *> robots{
            new RobotInfo(QStringLiteral("r1"), QStringLiteral("Invoices")),
            new RobotInfo(QStringLiteral("r2"), QStringLiteral("Payroll"))};
        if (!listRobots(window.get(), signInSession(window->current()), robots))
            return nullptr;
        settle();
        return window;
    }

    // The entries of the popup menu that `press` opens, which is closed
    // again; empty when none opens.
    // Shift+F10 on `widget`, or else what the platform makes of the Menu key
    // for the focus widget: a context-menu request from the keyboard.
    static void askForMenu(QWidget *widget, bool shiftF10)
    {
        if (shiftF10) {
            QTest::keyClick(widget, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QPoint());
            QApplication::sendEvent(widget, &request);
        }
    }

    static QStringList menuOpenedBy(const std::function<void()> &press)
    {
        QStringList entries;
        bool asked = false;
        QTimer::singleShot(0, [&] {
            asked = true;
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (const QAction *action : menu->actions())
                    entries.append(action->text());
                menu->close();
            }
        });
        press();
        settle();
        return asked ? entries : QStringList{QStringLiteral("(the menu check did not run)")};
    }

    static QLineEdit *searchField(const Session *s)
    {
        return s->logPage->findChild<QLineEdit *>(QStringLiteral("searchField"));
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QVERIFY(qEnvironmentVariableIsSet("LF_TEST_ROOT_DIR"));
    }

    void init()
    {
        clearConfig();
        MessageDialogs::clearNextAnswers();
    }

    void cleanup() { deleteDialogs(); }

    void escapeHidesLikeClose_data()
    {
        QTest::addColumn<QString>("focus"); // object name of the focused widget
        QTest::newRow("workspace field") << QStringLiteral("workspaceEdit");
        QTest::newRow("password field") << QStringLiteral("passwordEdit");
        QTest::newRow("log view") << QStringLiteral("logView");
    }

    // Escape tells the tray, as Close does, and hides the window.
    void escapeHidesLikeClose()
    {
        QFETCH(QString, focus);
        auto window = openActiveWindow(&tray);
        QVERIFY(window);
        logPageWith(window.get(), QStringLiteral("a line"));
        QWidget *target = nullptr;
        for (QWidget *w : window->findChildren<QWidget *>(focus)) {
            if (w->isVisible() || !target)
                target = w;
        }
        QVERIFY(target);
        target->setFocus();
        const int before = tray.minimized;
        QTest::keyClick(target, Qt::Key_Escape);
        QCOMPARE(tray.minimized, before + 1);
        QVERIFY(!window->isVisible());
    }

    // Escape in the log search clears it, then leaves it for the log view;
    // the window stays.
    void escapeLeavesTheSearch()
    {
        auto window = openActiveWindow(&tray);
        QVERIFY(window);
        Session *s = logPageWith(window.get(), QStringLiteral("a line"));
        const int before = tray.minimized;
        QLineEdit *search = searchField(s);
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("line"));
        QTest::keyClick(search, Qt::Key_Escape);
        QCOMPARE(search->text(), QString());
        QVERIFY(search->hasFocus());
        QTest::keyClick(search, Qt::Key_Escape);
        QVERIFY(s->logView->hasFocus());
        QVERIFY(window->isVisible());
        QCOMPARE(tray.minimized, before);
    }

    // A blank form takes the keyboard in its Workspace field: at start and
    // after "Add Workspace".
    void blankFormTakesTheKeyboard_data()
    {
        QTest::addColumn<QByteArray>("file"); // null: no file
        QTest::addColumn<bool>("add");
        QTest::newRow("start, nothing stored") << QByteArray() << false;
        QTest::newRow("add after a stored one")
            << QByteArray("credentials:\n" + storedEntry) << true;
        QTest::newRow("add after a blank one") << QByteArray() << true;
    }

    void blankFormTakesTheKeyboard()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, add);
        if (!file.isNull())
            writeCredentials(file);
        auto window = openActiveWindow(&tray);
        QVERIFY(window);
        if (add) {
            auto *plus = window->findChild<QButton *>(QStringLiteral("addWorkspaceButton"));
            QTest::mouseClick(plus, Qt::LeftButton);
            settle();
        }
        QCOMPARE(QApplication::focusWidget(), signInSession(window->current())->workspaceEdit);
    }

    // A stored workspace's filled form waits on Sign In, so that Return signs
    // in; a form missing its password waits in the Password field. Never the
    // title bar's buttons.
    // Once signed in, the robots tree has the keyboard, not the title bar.
    void robotsTakeTheKeyboardAfterSignIn()
    {
        auto window = openListed();
        QVERIFY(window);
        QCOMPARE(QApplication::focusWidget(), window->current()->tree);
    }

    void filledFormTakesTheKeyboard_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("focus"); // object name, or "password" for the field
        QTest::newRow("filled") << QByteArray("credentials:\n" + storedEntry) << QString();
        QTest::newRow("empty password")
            << QByteArray("credentials:\n" +
                          QByteArray(storedEntry).replace("cGFzc3dvcmQtYQ==", "\"\""))
            << QStringLiteral("password");
    }

    void filledFormTakesTheKeyboard()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, focus);
        writeCredentials(file);
        auto window = openActiveWindow(&tray);
        QVERIFY(window);
        const Session *s = signInSession(window->current());
        QWidget *expected = focus.isEmpty() ? static_cast<QWidget *>(s->signInButton)
                                            : static_cast<QWidget *>(s->passwordEdit);
        QCOMPARE(QApplication::focusWidget(), expected);
    }

    void tabOrderOfTheForm_data()
    {
        QTest::addColumn<QByteArray>("file"); // null: no file
        QTest::newRow("typed in") << QByteArray();
        QByteArray three = "credentials:\n" + storedEntry;
        three += QByteArray(storedEntry).replace("a.lumenforge", "b.lumenforge");
        three += QByteArray(storedEntry).replace("a.lumenforge", "c.lumenforge");
        QTest::newRow("three stored") << three;
    }

    // Tab walks the form top to bottom and then to Sign In.
    void tabOrderOfTheForm()
    {
        QFETCH(QByteArray, file);
        if (!file.isNull())
            writeCredentials(file);
        auto window = openActiveWindow(&tray);
        QVERIFY(window);
        Session *s = signInSession(window->current());
        if (file.isNull()) {
            s->workspaceEdit->setText(QStringLiteral("a.lumenforge.io"));
            s->usernameEdit->setText(QStringLiteral("ann@example.com"));
            s->passwordEdit->setText(QStringLiteral("secret-1"));
        }
        QVERIFY(s->signInButton->isEnabled());
        s->workspaceEdit->setFocus();
        const QList<QWidget *> expected{s->usernameEdit, s->passwordEdit, s->signInButton};
        for (QWidget *next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // Ctrl+F from anywhere on the log page goes to the search field.
    void findGoesToTheSearch()
    {
        auto window = openActiveWindow(&tray);
        QVERIFY(window);
        Session *s = logPageWith(window.get(), QStringLiteral("a line"));
        s->logView->setFocus();
        QTest::keyClick(s->logView, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), searchField(s));
    }

    void rowMenuFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("row");   // robot id, "header" or "placeholder"
        QTest::addColumn<bool>("shiftF10"); // else the Menu key's context-menu request
        QTest::addColumn<QStringList>("entries");
        const QStringList robot{QStringLiteral("Connect"), QStringLiteral("Logs"),
                                QStringLiteral("Clear"), QStringLiteral("Disconnect"),
                                QStringLiteral("Lock")};
        const QStringList all{QStringLiteral("Connect All"), QStringLiteral("Disconnect All")};
        for (const bool shiftF10 : {false, true}) {
            const char *key = shiftF10 ? "Shift+F10" : "Menu key";
            QTest::addRow("%s, robot row", key) << QStringLiteral("r2") << shiftF10 << robot;
            QTest::addRow("%s, header row", key) << QStringLiteral("header") << shiftF10 << all;
            QTest::addRow("%s, before sign-in", key)
                << QStringLiteral("placeholder") << shiftF10 << QStringList();
        }
    }

    // The tree that has the keyboard opens its current row's menu.
    void rowMenuFromTheKeyboard()
    {
        QFETCH(QString, row);
        QFETCH(bool, shiftF10);
        QFETCH(QStringList, entries);
        std::unique_ptr<ConnectDialog> window;
        if (row == QLatin1String("placeholder"))
            window = openActiveWindow(&tray);
        else
            window = openListed();
        QVERIFY(window);
        QTreeWidget *tree = window->current()->tree;
        QTreeWidgetItem *header = tree->topLevelItem(0);
        QTreeWidgetItem *current = header;
        for (int i = 0; i < header->childCount(); ++i) {
            const QString id = header->child(i)->data(0, Qt::UserRole).toString();
            if (id == row || (id.isEmpty() && row == QLatin1String("placeholder")))
                current = header->child(i);
        }
        tree->setCurrentItem(current);
        tree->setFocus();
        QCOMPARE(QApplication::focusWidget(), tree);
        const QStringList opened = menuOpenedBy([tree, shiftF10] { askForMenu(tree, shiftF10); });
        QCOMPARE(opened, entries);
    }

    // A workspace button that has the keyboard opens the workspace's menu.
    void workspaceMenuFromTheKeyboard_data()
    {
        QTest::addColumn<bool>("shiftF10"); // else the Menu key's context-menu request
        QTest::newRow("Menu key") << false;
        QTest::newRow("Shift+F10") << true;
    }

    void workspaceMenuFromTheKeyboard()
    {
        QFETCH(bool, shiftF10);
        auto window = openListed();
        QVERIFY(window);
        QButton *button = WorkspaceBar::button(window->current());
        button->setFocus();
        QCOMPARE(QApplication::focusWidget(), button);
        const QStringList opened =
            menuOpenedBy([button, shiftF10] { askForMenu(button, shiftF10); });
        QCOMPARE(opened, (QStringList{QStringLiteral("Sign Out"), QStringLiteral("Remove")}));
    }

    void findNext_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("F3") << int(Qt::Key_F3);
    }

    // Each press selects the next match, wrapping to the first.
    void findNext()
    {
        QFETCH(int, key);
        auto window = openActiveWindow(&tray);
        QVERIFY(window);
        Session *s = logPageWith(window.get(), QStringLiteral("one match\ntwo\nthree match"));
        QLineEdit *search = searchField(s);
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("match"));
        QList<int> starts;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(search, Qt::Key(key));
            starts.append(s->logView->textCursor().selectionStart());
        }
        QCOMPARE(starts, (QList<int>{4, 20, 4}));
        QVERIFY(openDialogs().isEmpty());
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
