// The main window built from credential files: workspaces in the bar, the
// sign-in forms, adding, selecting and removing workspaces, the pages of a
// session and the message and question dialogs.
#include "windowtest.h"

#include "qbutton.h"
#include "qloadingbutton.h"
#include "robotstree.h"
#include "styles.h"
#include "workspacebar.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidgetItem>
#include <QWindow>

using namespace WindowTest;

namespace {

// Each entry is indented two spaces so that, after a "credentials:\n" line is prepended, it nests
// as one host key under that map. The password is stored encoded, and startup expects the sign-in
// form to show the text listed in its passwords column. The two robots become the workspace's
// remembered robots.
const QByteArray entryA = "  a.lumenforge.io:\n"
                          "    identity: ann@example.com\n"
                          "    password: cGOqq0nljjCqMA==\n" // password-a
                          "    robots: [r1, r2]\n";
// This entry has an empty robot list and a non-ASCII password, so the rows that use it also check
// that non-ASCII characters survive from file to password field.
const QByteArray entryB = "  b.lumenforge.io:\n"
                          "    identity: bob@example.com\n"
                          "    password: w6Yxj3O8m7TcEVQ=\n" // äpöword-b
                          "    robots: []\n";

} // namespace

// Each slot opens its own window. init and cleanup run around every slot, so no credentials file,
// queued answer or open dialog carries over from one slot to the next. The tray object is shared
// by all slots and keeps its counts between them.
class TestMainWindow : public QObject
{
    Q_OBJECT

    FakeTray tray;

    // The tab bar is found by its object name, so renaming that widget breaks startup's check that
    // it stays hidden on the sign-in page.
    QWidget *tabBar(ConnectDialog *window)
    {
        return window->findChild<QWidget *>(QStringLiteral("tabBarWidget"));
    }

private slots:
    // The environment check runs before any slot, so no window is opened and no configuration is
    // written unless a separate test root is set. The resource registration lets later slots read
    // images and fonts under ":/".
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QVERIFY(qEnvironmentVariableIsSet("LF_TEST_ROOT_DIR")); // a private HOME
    }

    // Clearing the queued answers matters because removeQuestion and nextAnswerSeam queue them. A
    // leftover answer would silently close the first dialog of the next slot.
    void init()
    {
        clearConfig();
        MessageDialogs::clearNextAnswers();
    }

    // QTest calls cleanup after every slot, including one that stopped at a failed check, so
    // dialogs from a failed slot do not count in the next slot's openDialogs().
    void cleanup() { deleteDialogs(); }

    // Each list column holds one value per bar entry, in bar order. A single "" entry stands for
    // the one blank workspace that is created whenever nothing usable is loaded. problem means
    // exactly one error dialog is expected.
    void startup_data()
    {
        QTest::addColumn<QByteArray>("file");   // null: no file
        QTest::addColumn<QStringList>("hosts"); // bar order; "" for a blank workspace
        QTest::addColumn<QStringList>("identities");
        QTest::addColumn<QStringList>("passwords");
        QTest::addColumn<QList<QStringList>>("remembered");
        QTest::addColumn<bool>("problem");

        // A null array, not an empty one, marks this row, and startup uses isNull() to skip
        // writing any file.
        QTest::newRow("no file") << QByteArray() << QStringList{""} << QStringList{""}
                                 << QStringList{""} << QList<QStringList>{{}} << false;
        QTest::newRow("two usable entries")
            << QByteArray("credentials:\n" + entryA + entryB)
            << QStringList{"a.lumenforge.io", "b.lumenforge.io"}
            << QStringList{"ann@example.com", "bob@example.com"}
            << QStringList{"password-a", QString::fromUtf8("äpöword-b")}
            << QList<QStringList>{{"r1", "r2"}, {}} << false;
        // An entry without a password is dropped without a dialog, so only B reaches the bar and
        // its values move to index 0.
        QTest::newRow("entry without password")
            << QByteArray("credentials:\n  c.lumenforge.io:\n    identity: cy@example.com\n"
                          "    robots: []\n" +
                          entryB)
            << QStringList{"b.lumenforge.io"} << QStringList{"bob@example.com"}
            << QStringList{QString::fromUtf8("äpöword-b")} << QList<QStringList>{{}} << false;
        // When dropping entries leaves nothing, the result matches the no-file row: one blank
        // workspace and no dialog.
        QTest::newRow("only entry without password")
            << QByteArray("credentials:\n  c.lumenforge.io:\n    identity: cy@example.com\n")
            << QStringList{""} << QStringList{""} << QStringList{""} << QList<QStringList>{{}}
            << false;
        // A file that cannot be parsed gives the same blank workspace as no file, plus one error
        // dialog.
        QTest::newRow("unparsable file")
            << QByteArray("credentials:\n  a: [unclosed\n") << QStringList{""} << QStringList{""}
            << QStringList{""} << QList<QStringList>{{}} << true;
        // Unlike a missing password, an entry whose value is not a map raises the error dialog.
        // The good entries on both sides of it still load in file order, so one bad entry does not
        // discard the rest.
        QTest::newRow("wrong-shaped entry between good ones")
            << QByteArray("credentials:\n" + entryA + "  bad.lumenforge.io: just-a-value\n" +
                          entryB)
            << QStringList{"a.lumenforge.io", "b.lumenforge.io"}
            << QStringList{"ann@example.com", "bob@example.com"}
            << QStringList{"password-a", QString::fromUtf8("äpöword-b")}
            << QList<QStringList>{{"r1", "r2"}, {}} << true;
    }

    // For each bar position, startup checks that the bar and window->order() agree, that the form
    // is filled from the file while nothing is signed in or running, and that only the last loaded
    // workspace is current. It then checks the dialog count and that the file on disk is left
    // unchanged.
    void startup()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, hosts);
        QFETCH(QStringList, identities);
        QFETCH(QStringList, passwords);
        QFETCH(QList<QStringList>, remembered);
        QFETCH(bool, problem);
        // QByteArray() is null, while QByteArray("") is empty, so only the no-file row skips
        // writing.
        if (!file.isNull())
            writeCredentials(file);

        auto window = openWindow(&tray);
        const QList<Workspace *> bar = barOrder(window.get());
        QCOMPARE(bar.size(), hosts.size());
        QCOMPARE(window->order().size(), hosts.size());
        for (int i = 0; i < bar.size(); ++i) {
            Workspace *ws = bar.at(i);
            QCOMPARE(window->order().at(i), ws->id);
            Session *s = signInSession(ws);
            QVERIFY(s);
            QCOMPARE(s->workspaceEdit->text(), hosts.at(i));
            QCOMPARE(s->usernameEdit->text(), identities.at(i));
            QCOMPARE(s->passwordEdit->text(), passwords.at(i));
            QCOMPARE(ws->rememberedRobots, remembered.at(i));
            QCOMPARE(ws->name, QStringLiteral("Workspace"));
            QCOMPARE(WorkspaceBar::button(ws)->text(), QStringLiteral("WS"));
            // Filled, not signed in.
            QVERIFY(!s->robotProc);
            QVERIFY(!s->agentProc);
            QVERIFY(!ws->login);
            // A blank workspace has an empty host, so its Sign In button must start disabled. A
            // loaded one, with host, identity and password filled, must start enabled.
            QCOMPARE(s->signInButton->isEnabled(), !hosts.at(i).isEmpty());
            // Only the last entry shows the marker, because the last loaded workspace becomes
            // current. For one row the only index is 0, which is also the last.
            QCOMPARE(!WorkspaceBar::marker(ws)->isHidden(), i == bar.size() - 1);
        }
        Workspace *current = window->current();
        QCOMPARE(current, bar.constLast());
        QCOMPARE(window->shownPage(), signInSession(current)->signInPage);
        QVERIFY(signInSession(current)->signInPage->isVisible());
        QVERIFY(!tabBar(window.get())->isVisible());

        const QList<QDialog *> dialogs = openDialogs();
        // The wrong-shaped row still shows just one dialog, so problems found while loading are
        // reported once, not once per bad entry.
        QCOMPARE(dialogs.size(), problem ? 1 : 0);
        if (problem) {
            QVERIFY(window->isDialogShown());
            const QString text =
                dialogs.constFirst()->findChild<QLabel *>(QStringLiteral("text"))->text();
            // The message must name the credentials file's path; the full text is printed if that
            // check fails.
            QVERIFY2(text.contains(ConfigPaths::credentialsYaml()), qPrintable(text));
            QVERIFY(!MessageDialogs::iconPath(MessageDialogs::Error).isEmpty());
            QVERIFY(dialogs.constFirst()->findChild<QLabel *>(QStringLiteral("icon")));
        }
        // Start-up never writes the file.
        if (file.isNull())
            QVERIFY(!QFileInfo::exists(ConfigPaths::credentialsYaml()));
        else
            QCOMPARE(readCredentials(), file);
    }

    // The bar layout holds, in order: the Add Workspace button, the workspace entries, a spacer
    // and the version text. With two loaded and two added workspaces the layout is [add, a, b,
    // added, second, spacer, version]. Its count is 7, and second sits at index 4, which is 7 - 3.
    void addingPlacesBelowTheOthers()
    {
        writeCredentials("credentials:\n" + entryA + entryB);
        auto window = openWindow(&tray);
        auto *bar = window->findChild<QLayout *>(QStringLiteral("scroll_v_layout"));
        // addConnect without an index appends the new workspace after the others and makes it
        // current, so the second call takes over from the first.
        Workspace *added = window->addConnect();
        Workspace *second = window->addConnect();

        const QList<Workspace *> order = barOrder(window.get());
        QCOMPARE(order.size(), 4);
        QCOMPARE(order.at(2), added);
        QCOMPARE(order.at(3), second);
        QCOMPARE(bar->itemAt(0)->widget()->objectName(), QStringLiteral("addWorkspaceButton"));
        QVERIFY(bar->itemAt(bar->count() - 2)->spacerItem());
        QCOMPARE(bar->itemAt(bar->count() - 1)->widget()->objectName(),
                 QStringLiteral("versionText"));
        QCOMPARE(bar->indexOf(second->barEntry), bar->count() - 3);

        QCOMPARE(window->current(), second);
        for (Workspace *ws : order)
            QCOMPARE(!WorkspaceBar::marker(ws)->isHidden(), ws == second);
        QCOMPARE(window->shownPage(), signInSession(second)->signInPage);
        QVERIFY(signInSession(second)->workspaceEdit->text().isEmpty());

        // At a given place, as sign-out puts the fresh entry where the old one was.
        Workspace *atTwo = window->addConnect(2);
        // Layout index 2 is bar position 1, because layout index 0 holds the Add Workspace button.
        QCOMPARE(bar->indexOf(atTwo->barEntry), 2);
        QCOMPARE(barOrder(window.get()).at(1), atTwo);

        // The "Add Workspace" button adds one.
        auto *add = window->findChild<QButton *>(QStringLiteral("addWorkspaceButton"));
        // Five workspaces exist before the click. Afterwards there are six, and the new one is
        // both last in the bar and current.
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(window->order().size(), 6);
        QCOMPARE(barOrder(window.get()).constLast(), window->current());
    }

    // count is the layout's item count including the three fixed items. requested is a layout
    // index, with -1 meaning append. The expected index always falls between 1 and count - 2. For
    // example, count 5 with -1 gives 3, just above the spacer; 0 is raised to 1; and 9 is lowered
    // to 3.
    void insertIndex_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("index");
        // "Add Workspace", spacer, version text: the first entry goes at 1.
        QTest::newRow("first entry") << 3 << -1 << 1;
        QTest::newRow("after two entries") << 5 << -1 << 3;
        QTest::newRow("at a place") << 5 << 2 << 2;
        QTest::newRow("above Add Workspace") << 5 << 0 << 1;
        QTest::newRow("below the version text") << 5 << 9 << 3;
    }
    // insertIndex is a static function of two numbers, so its limits can be checked here without
    // building a window.
    void insertIndex()
    {
        QFETCH(int, count);
        QFETCH(int, requested);
        QFETCH(int, index);
        QCOMPARE(WorkspaceBar::insertIndex(count, requested), index);
    }

    // b is current at the start because it is the last loaded workspace.
    void selectingWorkspaces()
    {
        writeCredentials("credentials:\n" + entryA + entryB);
        auto window = openWindow(&tray);
        Workspace *a = barOrder(window.get()).at(0);
        Workspace *b = barOrder(window.get()).at(1);

        // An id that matches no workspace is ignored: the current workspace and the shown page
        // stay the same.
        window->handleWSClicked(QStringLiteral("{no-such-id}"));
        QCOMPARE(window->current(), b);
        QCOMPARE(window->shownPage(), signInSession(b)->signInPage);

        // Clicking the current one again changes nothing.
        QTest::mouseClick(WorkspaceBar::button(b), Qt::LeftButton);
        QCOMPARE(window->current(), b);
        QVERIFY(!WorkspaceBar::marker(b)->isHidden());
        QVERIFY(WorkspaceBar::marker(a)->isHidden());
        QVERIFY(!b->tree->isHidden());

        // A click on another shows its tree and page and clears its badge.
        WorkspaceBar::setUnread(a, 3);
        QVERIFY(a->badge->isVisible());
        QCOMPARE(a->badge->text(), QStringLiteral("3"));
        // Switching to a clears its badge fully: the badge is hidden and its text and tooltip are
        // emptied, so a later unread count starts again from nothing.
        QTest::mouseClick(WorkspaceBar::button(a), Qt::LeftButton);
        QCOMPARE(window->current(), a);
        QVERIFY(!a->badge->isVisible());
        QVERIFY(a->badge->text().isEmpty());
        QVERIFY(a->badge->toolTip().isEmpty());
        QVERIFY(!a->tree->isHidden());
        QVERIFY(b->tree->isHidden());
        QVERIFY(signInSession(a)->signInPage->isVisible());
        QVERIFY(!signInSession(b)->signInPage->isVisible());
        QVERIFY(!WorkspaceBar::marker(a)->isHidden());
        QVERIFY(WorkspaceBar::marker(b)->isHidden());
        // This pins the badge's offset within its parent, so a layout change that moves it fails
        // here.
        QCOMPARE(a->badge->pos(), QPoint(44, 24));
    }

    // Three workspaces are loaded, so c, the last one, starts as current.
    void deleting()
    {
        const QByteArray entryC = "  c.lumenforge.io:\n"
                                  "    identity: cy@example.com\n"
                                  "    password: cGIfr3smieQpFl==\n"
                                  "    robots: []\n";
        writeCredentials("credentials:\n" + entryA + entryB + entryC);
        auto window = openWindow(&tray);
        QList<Workspace *> order = barOrder(window.get());
        Workspace *a = order.at(0);
        Workspace *c = order.at(2);
        QCOMPARE(window->current(), c);

        // Removing one that is not current shows the oldest remaining one.
        QPointer<QWidget> entry = order.at(1)->barEntry;
        window->deleteWorkspace(order.at(1), true);
        settle();
        QVERIFY(!entry);
        // Even though c was current and stays, removing b switches to a, the oldest remaining
        // workspace.
        QCOMPARE(window->current(), a);
        QCOMPARE(window->shownPage(), signInSession(a)->signInPage);
        QCOMPARE(barOrder(window.get()), (QList<Workspace *>{a, c}));
        const QByteArray after = readCredentials();
        QVERIFY(!after.contains("b.lumenforge.io"));
        // Rewriting the file keeps the remaining entries in their old order.
        QVERIFY(after.indexOf("a.lumenforge.io") < after.indexOf("c.lumenforge.io"));
        QVERIFY(after.contains("c.lumenforge.io"));

        // Without removeCredentials the entry stays.
        window->deleteWorkspace(a, false);
        QCOMPARE(readCredentials(), after);
        QCOMPARE(window->current(), c);
    }

    // Queued answers are used in order. The question dialog is already shown once trigger()
    // returns, and it closes with the queued answer only after settle() runs the event loop.
    void removeQuestion()
    {
        writeCredentials("credentials:\n" + entryA);
        auto window = openWindow(&tray);
        Workspace *a = window->current();
        const QString oldId = a->id;

        // "No" keeps everything.
        MessageDialogs::setNextAnswer(false);
        a->removeAction->trigger();
        QVERIFY(window->isDialogShown());
        settle();
        QVERIFY(!window->isDialogShown());
        QCOMPARE(window->current(), a);

        // "Yes" on the last workspace leaves a new blank one on screen.
        MessageDialogs::setNextAnswer(true);
        // After "Yes" on the only workspace, order() still has one entry. That entry has a new id
        // and an empty host, so the window is never left without a workspace.
        a->removeAction->trigger();
        settle();
        QVERIFY(!window->isDialogShown());
        QCOMPARE(window->order().size(), 1);
        Workspace *blank = window->current();
        QVERIFY(blank);
        QVERIFY(blank->id != oldId);
        QVERIFY(hostOf(blank).isEmpty());
        QCOMPARE(window->shownPage(), signInSession(blank)->signInPage);
        QVERIFY(!readCredentials().contains("a.lumenforge.io"));
    }

    // Every workspace starts with a sign-in session whose robot id is empty. Its index points at
    // the first child of the tree's first top-level item, so robot rows start at child 1.
    void sessionPages()
    {
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        Session *signIn = signInSession(ws);
        QCOMPARE(signIn->currentPage, signIn->signInPage);
        QCOMPARE(signIn->robot->id, QString());
        QVERIFY(signIn->index.isValid());
        QCOMPARE(signIn->index, ws->tree->indexFromItem(ws->tree->topLevelItem(0)->child(0)));

        // createSession registers the new session in ws->sessions under the robot's id, even when
        // it is given an invalid model index.
        Session *s = window->createSession(
            ws, new RobotInfo(QStringLiteral("r1"), QStringLiteral("Robot One")), QModelIndex());
        QCOMPARE(ws->sessions.value(QStringLiteral("r1")), s);
        QCOMPARE(s->currentPage, s->signInPage);
        // A new session's pages all start hidden, although currentPage already names the sign-in
        // page.
        for (QWidget *page : {s->signInPage, s->logPage, s->emptyPage, s->offlinePage})
            QVERIFY(page->isHidden());
        QVERIFY(s->logView->isReadOnly());
        QCOMPARE(s->signInButton->isEnabled(), false);
        QCOMPARE(s->signInButton->text(), QStringLiteral("Sign In"));
        QVERIFY(s->signInButton->animation());
        QCOMPARE(s->passwordEdit->echoMode(), QLineEdit::Password);
        for (QLineEdit *field : {s->workspaceEdit, s->usernameEdit, s->passwordEdit})
            QCOMPARE(field->maxLength(), 128);
        QCOMPARE(s->workspaceEdit->placeholderText(), QStringLiteral("Enter your workspace"));
        QVERIFY(s->workspaceEdit->toolTip().endsWith(QStringLiteral(".lumenforge.io")));

        // The search options follow their buttons.
        auto *search = s->logPage->findChild<QLineEdit *>(QStringLiteral("searchField"));
        QVERIFY(search);
        QList<QButton *> toggles;
        // Only the two toggle buttons inside the search field are collected, and they are told
        // apart by tooltip. Any button other than "Word match" is taken to be the case toggle.
        for (QButton *b : search->findChildren<QButton *>())
            toggles.append(b);
        QCOMPARE(toggles.size(), 2);
        for (QButton *b : toggles) {
            // setChecked updates the session's flag immediately, with no event loop turn needed
            // between the click and the check.
            b->setChecked(true);
            if (b->toolTip() == QStringLiteral("Word match"))
                QVERIFY(s->wordMatch);
            else
                QVERIFY(s->caseSensitive);
        }

        // A second session under the same id replaces the first.
        Session *again = window->createSession(
            ws, new RobotInfo(QStringLiteral("r1"), QStringLiteral("Robot One")), QModelIndex());
        // A size of 2 counts the sign-in session plus a single r1 entry. The second createSession
        // replaced the first instead of adding a third.
        QCOMPARE(ws->sessions.value(QStringLiteral("r1")), again);
        QCOMPARE(ws->sessions.size(), 2);
    }

    // Sign In needs a password of at least 7 characters: with the other fields valid, 6 keeps it
    // disabled and 7 enables it. A username like "ann@example" makes the "valid" property false
    // and disables the button again.
    void fieldValidation()
    {
        auto window = openWindow(&tray);
        Session *s = signInSession(window->current());
        s->workspaceEdit->setText(QStringLiteral("acme.lumenforge.io"));
        s->usernameEdit->setText(QStringLiteral("ann@example.com"));
        s->passwordEdit->setText(QStringLiteral("123456"));
        QVERIFY(!s->signInButton->isEnabled());
        s->passwordEdit->setText(QStringLiteral("1234567"));
        QVERIFY(s->signInButton->isEnabled());
        QCOMPARE(s->workspaceEdit->property("valid"), QVariant(true));
        s->usernameEdit->setText(QStringLiteral("ann@example"));
        QCOMPARE(s->usernameEdit->property("valid"), QVariant(false));
        QVERIFY(!s->signInButton->isEnabled());
    }

    // The integer is cast to MessageDialogs::Kind. Rows 0 to 2 are the named kinds, and 7 is
    // outside them: the dialog still opens, but without an icon label.
    void messageDialogs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("icon");
        QTest::newRow("error") << 0 << true;
        QTest::newRow("information") << 1 << true;
        QTest::newRow("warning") << 2 << true;
        QTest::newRow("kind 7") << 7 << false;
    }
    void messageDialogs()
    {
        QFETCH(int, kind);
        QFETCH(bool, icon);
        auto window = openWindow(&tray);
        QVERIFY(!window->isDialogShown());
        // The title contains markup so that the later text check proves it is shown literally, not
        // rendered.
        window->showMessageDialog(MessageDialogs::Kind(kind), QStringLiteral("Title <b>x</b>"),
                                  QStringLiteral("Text"));
        QVERIFY(window->isDialogShown());
        const QList<QDialog *> dialogs = openDialogs();
        QCOMPARE(dialogs.size(), 1);
        QDialog *dialog = dialogs.constFirst();
        // Not modal: a modal dialog would keep the tray icon's menu shut.
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(bool(dialog->findChild<QLabel *>(QStringLiteral("icon"))), icon);
        for (const char *name : {"title", "text"})
            QCOMPARE(dialog->findChild<QLabel *>(QLatin1String(name))->textFormat(), Qt::PlainText);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("Title <b>x</b>"));

        // The dialog stops counting as shown as soon as OK is clicked, but it is destroyed only
        // after settle(). The guard tells the two steps apart.
        QPointer<QDialog> guard(dialog);
        QTest::mouseClick(MessageDialogs::button(dialog, QStringLiteral("ok")), Qt::LeftButton);
        QVERIFY(!window->isDialogShown());
        settle();
        QVERIFY(!guard);
    }

    void questionDialogs_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << "yes" << true;
        QTest::newRow("no") << "no" << false;
    }
    // The callback must run exactly once with the clicked answer.
    void questionDialogs()
    {
        QFETCH(QString, button);
        QFETCH(bool, answer);
        auto window = openWindow(&tray);
        QList<bool> answers;
        window->showQuestionDialog(MessageDialogs::Information, QStringLiteral("Lock Mode"),
                                   QStringLiteral("Restart?"),
                                   [&answers](bool yes) { answers.append(yes); });
        QVERIFY(window->isDialogShown());
        QDialog *dialog = openDialogs().value(0);
        QVERIFY(dialog);
        QPointer<QDialog> guard(dialog);
        QButton *target = MessageDialogs::button(dialog, button);
        QTest::mouseClick(target, Qt::LeftButton);
        // The second click reaches a dialog that still exists, because destruction waits for the
        // event loop, so the dialog itself must ignore it.
        QTest::mouseClick(target, Qt::LeftButton); // a second click answers nothing
        QCOMPARE(answers, QList<bool>{answer});
        QVERIFY(!window->isDialogShown());
        settle();
        QVERIFY(!guard);
    }

    // Robot and workspace names come from the child: however long, the
    // window stays within the screen, on the sign-in, offline and log pages.
    void longNamesKeepTheWindowOnScreen_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("300 characters") << 300;
        // 1 << 20 is 1,048,576 characters, enough that any unbounded label would push the minimum
        // size far past the screen.
        QTest::newRow("1 MB") << (1 << 20);
    }
    void longNamesKeepTheWindowOnScreen()
    {
        QFETCH(int, length);
        const QString name(length, QLatin1Char('W'));
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        Session *signIn = signInSession(ws);
        ws->name = name;
        const QRect screen = window->screen()->availableGeometry();
        auto withinScreen = [&](const char *step) {
            settle();
            // expandedTo takes the larger value in each dimension, so neither the layout's minimum
            // hint nor an explicit minimum size may exceed the screen.
            const QSize hint = window->minimumSizeHint().expandedTo(window->minimumSize());
            QVERIFY2(hint.width() <= screen.width() && hint.height() <= screen.height(), step);
            QVERIFY2(window->width() <= screen.width(), step);
            QVERIFY2(window->height() <= screen.height(), step);
        };
        const QList<RobotInfo *> robots{new RobotInfo(QStringLiteral("r-long"), name),
                                        new RobotInfo(QStringLiteral("r2"), QStringLiteral("Two"))};
        QVERIFY(listRobots(window.get(), signIn, robots));
        withinScreen("listed");
        // Child 0 is the sign-in row, so child 1 is r-long, the first listed robot. Selecting it,
        // with no connection, shows its offline page.
        QTreeWidgetItem *row = ws->tree->topLevelItem(0)->child(1);
        selectOnlyRow(ws->tree, row);
        withinScreen("offline page");
        // The log page, as a connection shows it (without starting a robot).
        Session *s = ws->sessions.value(QStringLiteral("r-long"));
        QVERIFY(s);
        // Swapping the pages by hand puts the long name on the log page's tool bar without
        // starting any process.
        s->offlinePage->hide();
        s->logPage->show();
        withinScreen("log page");
        QCOMPARE(treeItemOf(ws->tree, row)->nameLabel()->text(), name);
    }

    void rejectingAnswers_data()
    {
        QTest::addColumn<bool>("question");
        QTest::addColumn<bool>("escape"); // else the window manager's close
        QTest::newRow("message, Escape") << false << true;
        QTest::newRow("message, close") << false << false;
        QTest::newRow("question, Escape") << true << true;
        QTest::newRow("question, close") << true << false;
    }
    // Escape or the window manager's close answer a dialog: "OK" for a
    // message, "No" for a question, once; the dialog goes, and a later
    // failure shows its message again.
    void rejectingAnswers()
    {
        // The question row expects the callback to get false. The message row has no callback, so
        // its list must stay empty.
        QFETCH(bool, question);
        QFETCH(bool, escape);
        auto window = openWindow(&tray);
        QList<bool> answers;
        if (question)
            window->showQuestionDialog(MessageDialogs::Warning, QStringLiteral("Remove Workspace"),
                                       QStringLiteral("Sure?"),
                                       [&answers](bool yes) { answers.append(yes); });
        else
            window->showMessageDialog(MessageDialogs::Error, QStringLiteral("Connection failed"),
                                      QStringLiteral("Check."));
        QDialog *dialog = openDialogs().value(0);
        QVERIFY(dialog);
        QPointer<QDialog> guard(dialog);
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QVERIFY(dialog->windowHandle() ? dialog->windowHandle()->close() : dialog->close());
        QVERIFY(!window->isDialogShown());
        // The "No" answer is delivered synchronously by the rejection, before any settle().
        QCOMPARE(answers, question ? QList<bool>{false} : QList<bool>{});
        settle();
        QVERIFY(!guard);
        // Even after the event loop runs and the dialog is destroyed, no second answer arrives.
        QCOMPARE(answers.size(), question ? 1 : 0);

        // A new message with the same title must open again, so a rejected dialog leaves nothing
        // behind that would hold back the next failure.
        window->showMessageDialog(MessageDialogs::Error, QStringLiteral("Connection failed"),
                                  QStringLiteral("Again."));
        QCOMPARE(openDialogs().size(), 1);
    }

    // The test seam still answers the next dialogs, in order.
    void nextAnswerSeam()
    {
        auto window = openWindow(&tray);
        QList<bool> answers;
        // Answers are used first in, first out: false answers dialog "1" and true answers dialog
        // "2".
        MessageDialogs::setNextAnswer(false);
        MessageDialogs::setNextAnswer(true);
        window->showQuestionDialog(MessageDialogs::Information, QStringLiteral("Q"),
                                   QStringLiteral("1"),
                                   [&answers](bool yes) { answers.append(yes); });
        window->showQuestionDialog(MessageDialogs::Information, QStringLiteral("Q"),
                                   QStringLiteral("2"),
                                   [&answers](bool yes) { answers.append(yes); });
        // Queued answers close their dialogs during settle(), so no dialog stays open afterwards.
        settle();
        QCOMPARE(answers, (QList<bool>{false, true}));
        QVERIFY(openDialogs().isEmpty());
        QVERIFY(!window->isDialogShown());
    }

    // A robot or workspace name is shown as it is, never as markup: in the
    // row, the log page's tool bar, the workspace button's tooltip and a
    // dialog that names it.
    void childTextShownPlain()
    {
        // The name mixes bold, an image from the app's own resources, an ampersand and a link, so
        // any rich-text rendering would change what is shown.
        const QString name =
            QStringLiteral("<b>x</b><img src=':/images/lumenforge.png'> & <a href='y'>y</a>");
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        ws->name = name;
        const QList<RobotInfo *> robots{new RobotInfo(QStringLiteral("r1"), name)};
        QVERIFY(listRobots(window.get(), signInSession(ws), robots));
        settle();
        // Child 1 is the first robot row, after the sign-in row at child 0.
        QTreeWidgetItem *item = ws->tree->topLevelItem(0)->child(1);
        TreeItem *row = treeItemOf(ws->tree, item);
        QCOMPARE(row->nameLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(row->nameLabel()->text(), name);
        selectOnlyRow(ws->tree, item);
        Session *s = ws->sessions.value(QStringLiteral("r1"));
        QVERIFY(s);
        QLabel *toolbarName = nullptr;
        // The tool bar label is found by comparing text, because it has no object name. If several
        // labels match, the last one wins.
        for (QLabel *label : s->logPage->findChildren<QLabel *>()) {
            if (label->text() == name)
                toolbarName = label;
        }
        QVERIFY(toolbarName);
        QCOMPARE(toolbarName->textFormat(), Qt::PlainText);

        // Qt reads a tooltip that looks like markup as rich text: what it
        // shows must read back as the name.
        QButton *button = WorkspaceBar::button(ws);
        QCOMPARE(button->toolTip(), name);
        // Sending the tool-tip event directly makes the button show its tooltip now, so
        // QToolTip::text() returns what is on screen.
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(button, &help);
        const QString shown = QToolTip::text();
        // The tooltip that is shown is rich text, so Qt renders it. Only rendering it back with
        // QTextDocument proves that the escaping keeps the name literal.
        QVERIFY(Qt::mightBeRichText(shown));
        QTextDocument rendered;
        rendered.setHtml(shown);
        // Long runs may break: zero-width spaces are all it adds.
        QCOMPARE(rendered.toPlainText().remove(QChar(0x200b)), name);
        QToolTip::hideText();
        // The accessible description carries the raw name as well.
        QCOMPARE(button->accessibleDescription(), name);
    }

    void hideTellsTheTray()
    {
        auto window = openWindow(&tray);
        // The tray counter is shared with earlier slots, so the test compares against its value
        // before the call, not against zero.
        const int before = tray.minimized;
        window->doHide();
        QCOMPARE(tray.minimized, before + 1);
        QVERIFY(!window->isVisible());
    }

    // With both faces registered, the tree rows and the header use the
    // semi-bold one.
    void robotRowsUseTheSemiBoldFace()
    {
        // A non-empty family shows that the regular face was registered from resources, so a style
        // mismatch below cannot come from a missing font.
        auto window = openWindow(&tray);
        QVERIFY(!resourceFontFamily(regularFontPath()).isEmpty());
        Workspace *ws = window->current();
        QTreeWidgetItem *header = ws->tree->topLevelItem(0);
        // The header's title label lives in an item widget, reached through itemWidget and a cast
        // to TreeHeader.
        auto *title = qobject_cast<TreeHeader *>(ws->tree->itemWidget(header, 0))->titleLabel();
        TreeItem *row = treeItemOf(ws->tree, header->child(0));
        for (QLabel *label : {title, row->nameLabel()}) {
            // QFontInfo reports the face actually matched on this system, not the one that was
            // requested, so the check fails if the semi-bold face did not load.
            const QFontInfo info(label->font());
            QCOMPARE(info.styleName(), QStringLiteral("SemiBold"));
        }
        // Input fields keep the regular face, which shows the semi-bold face is limited to the
        // tree.
        const QFontInfo regular(signInSession(ws)->workspaceEdit->font());
        QCOMPARE(regular.styleName(), QStringLiteral("Regular"));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file. QTEST_MAIN
// creates the application object and runs every private slot in order.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
