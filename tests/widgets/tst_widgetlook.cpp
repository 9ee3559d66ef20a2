// Renders each widget as the windows use it and checks what is drawn. With
// LF_WIDGET_SHOTS_DIR set, the renderings are also saved there as PNG files.
#include "qbutton.h"
#include "qgrip.h"
#include "qloadingbutton.h"
#include "robotstree.h"
#include "statusdialog.h"
#include "styles.h"
#include "titlebar.h"
#include "traysettings.h"

#include <QAction>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMovie>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

// A plain top-level host for the title bar and grips, with a doHide slot that only hides the
// window.
class LookWindow : public QWidget
{
    Q_OBJECT
public slots:
    void doHide() { hide(); }
};

// Does nothing unless LF_WIDGET_SHOTS_DIR is set and non-empty. The mkpath result is ignored, so a
// folder that cannot be made shows up as the QVERIFY failure on save.
static void save(QWidget &widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("LF_WIDGET_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY(widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// A pixel matches when each of red, green and blue is within tolerance; alpha is ignored. For
// example, with white and tolerance 8, (250, 248, 255) matches but (246, 255, 255) does not.
static int countColour(const QImage &image, const QColor &colour, int tolerance = 0)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) <= tolerance &&
                qAbs(c.green() - colour.green()) <= tolerance &&
                qAbs(c.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    }
    return n;
}

class TestWidgetLook : public QObject
{
    Q_OBJECT

private slots:
    // Registers the compiled "resources" set so the ":/images/..." and font paths load, and clears
    // the tray settings so the widgets start from no stored values.
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        traySettings->clear();
    }

    void titlebar()
    {
        LookWindow window;
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.setStyleSheet(QStringLiteral("background-color: #202225"));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *bar = new Titlebar(&window);
        layout->addWidget(bar);
        layout->addStretch();
        window.resize(993, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        save(*bar, QStringLiteral("titlebar"));

        const QImage image = bar->grab().toImage();
        // The bar's own fill, #2c2c2c, has to cover its middle, not the window's #202225.
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2),
                 QColor(QStringLiteral("#2c2c2c")));
        // The three icons are drawn at the right end.
        const QImage icons = image.copy(image.width() - 120, 0, 120, image.height());
        // If every pixel of the right-hand 120-pixel strip were the bar's fill, the count would
        // equal its area; a smaller count proves something else is drawn there.
        QVERIFY(countColour(icons, QColor(QStringLiteral("#2c2c2c"))) <
                icons.width() * icons.height());
    }

    void robotsTree()
    {
        QWidget panel;
        panel.setStyleSheet(QStringLiteral("background-color: #292b2f;"));
        auto *layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(0, 0, 0, 0);

        // The tree is built with the semi-bold resource font. The header is enabled and the
        // placeholder hidden, as when rows are present.
        RobotsTree built = buildRobotsTree(resourceFont(semiBoldFontPath()));
        layout->addWidget(built.tree);
        built.header->setEnabled(true);
        built.placeholderItem->setHidden(true);

        const QStringList names{"Invoice processing", "Payroll export", "Mail triage",
                                "Nightly backup"};
        QList<TreeItem *> rows;
        for (const QString &name : names) {
            auto *item = new QTreeWidgetItem(built.headerItem);
            auto *row = new TreeItem(name);
            // Each row starts not connected; only row 0 is switched to connected below.
            markRowConnected(row, false);
            built.tree->setItemWidget(item, 0, row);
            rows << row;
        }
        built.tree->expandAll();
        // Connected, locked, unread messages, plain.
        rows[0]->connectAct()->trigger();
        markRowConnected(rows[0], true);
        rows[1]->lockAct()->trigger();
        rows[1]->setLockIconVisible(true);
        // Twelve new messages show as "9+" on the badge, as the last check confirms.
        rows[2]->addNewMessages(12);
        // Selecting the second row gives the more than 200 pixels of #393c43 checked below.
        selectOnlyRow(built.tree, built.headerItem->child(1));

        panel.resize(240, 260);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        save(panel, QStringLiteral("robots-tree"));

        const QImage image = panel.grab().toImage();
        QVERIFY(countColour(image, QColor(QStringLiteral("#ff5341"))) > 20);  // the badge
        QVERIFY(countColour(image, QColor(QStringLiteral("#393c43"))) > 200); // selected row
        const QImage connectedName = rows[0]->nameLabel()->grab().toImage();
        const QImage otherName = rows[3]->nameLabel()->grab().toImage();
        // Tolerance 8 allows for anti-aliased glyph edges. A plain row's name must have under a
        // tenth of the connected name's white pixels and must be drawn in #8e9297.
        const int connectedWhite = countColour(connectedName, QColor(Qt::white), 8);
        QVERIFY(connectedWhite > 10);
        QVERIFY(countColour(otherName, QColor(Qt::white), 8) * 10 < connectedWhite);
        QVERIFY(countColour(otherName, QColor(QStringLiteral("#8e9297")), 8) > 10);
        QVERIFY(rows[1]->lockIcon()->isVisible());
        QCOMPARE(rows[2]->badge()->text(), QStringLiteral("9+"));
    }

    void buttons()
    {
        QWidget panel;
        panel.setStyleSheet(QStringLiteral("background-color: #36393f;"));
        auto *grid = new QGridLayout(&panel);

        auto makeAction = [] {
            return new QButton({"#c0cdda", "#202225", "#2f3136", "#292b2f"}, {"#8e9297", "#ecf2f5"},
                               {"6px"}, "transparent", "0px", "8px 16px", "64px", "18px");
        };
        auto *normal = makeAction();
        normal->setText(QStringLiteral("OK"));
        auto *disabled = makeAction();
        disabled->setText(QStringLiteral("OK"));
        disabled->setEnabled(false);
        auto *checked = new QButton({"transparent", "transparent", "#36393f", "transparent"},
                                    {"#fff"}, {"4px"}, "transparent", "0px", "4px", "0px", "0px");
        checked->setText(QStringLiteral("Word match"));
        checked->setCheckable(true);
        checked->setChecked(true);
        auto *addWorkspace =
            new QButton({"#c0cdda", "#343a41", "#45bf6c", "#45bf6c"}, {"#fff"}, {"22px"},
                        "transparent", "0px 14px", "4px", "36px", "36px");
        addWorkspace->setIcon(QIcon(QStringLiteral(":/images/add_icon_24x24.png")));
        auto *signIn =
            new QLoadingButton({"#8e9297", "#3ba55d", "#328c4f", "#45bf6c"}, {"#36393f", "#ecf2f5"},
                               {"6px"}, "transparent", "0px", "8px 16px", "64px", "0px");
        signIn->setText(QStringLiteral("Sign In"));
        signIn->setAnimation(QStringLiteral(":/images/loading.gif"));
        QSignalSpy frames(signIn->animation(), &QMovie::frameChanged);
        signIn->start();
        // start() may already have changed a frame; if not, wait() gives the movie up to its
        // default timeout to show one.
        QVERIFY(frames.count() > 0 || frames.wait());

        grid->addWidget(normal, 0, 0);
        grid->addWidget(disabled, 0, 1);
        grid->addWidget(checked, 0, 2);
        grid->addWidget(addWorkspace, 1, 0);
        grid->addWidget(signIn, 1, 1);
        panel.resize(420, 140);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The checked colour wins over the focus colour.
        checked->setFocus();
        // Focus only arrives if the window system activates the panel, so an inactive panel is
        // accepted.
        QVERIFY(checked->hasFocus() || !panel.isActiveWindow());
        save(panel, QStringLiteral("buttons"));

        // Over 100 matching pixels shows which fill each button is drawn with in each state: the
        // normal button uses #202225 and the disabled one #c0cdda.
        QVERIFY(countColour(normal->grab().toImage(), QColor(QStringLiteral("#202225"))) > 100);
        QVERIFY(countColour(disabled->grab().toImage(), QColor(QStringLiteral("#c0cdda"))) > 100);
        QVERIFY(countColour(checked->grab().toImage(), QColor(QStringLiteral("#8e9297"))) > 100);
        QVERIFY(countColour(signIn->grab().toImage(), QColor(QStringLiteral("#3ba55d"))) > 100);
        // While the animation runs, the sign-in button carries a non-null icon; it is stopped
        // before the panel is destroyed.
        QVERIFY(!signIn->icon().isNull());
        signIn->stop();
    }

    // Only renders and saves the dialog, with no pixel checks. The angle brackets in the warning
    // show in the shot how markup is displayed.
    void statusDialog()
    {
        StatusDialog dialog;
        dialog.handleStatusChange(StatusDialog::Connected);
        dialog.handleNameChange(QStringLiteral("Invoice processing"));
        dialog.handleLog(QStringLiteral("2024-05-01T09:00:00Z"), QStringLiteral("info"),
                         QStringLiteral("Robot connected"));
        dialog.handleLog(QStringLiteral("2024-05-01T09:00:02Z"), QStringLiteral("warn"),
                         QStringLiteral("Flow <Invoices> took longer than expected"));
        dialog.resize(640, 360);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        save(dialog, QStringLiteral("status-dialog"));
    }

    void grips()
    {
        LookWindow window;
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.setStyleSheet(QStringLiteral("background-color: #202225"));
        auto *grid = new QGridLayout(&window);
        // Zero margins and spacing put the grips flush against the window edges and each other, so
        // pixel rows 0 and 2 fall inside the top-middle grip.
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        // Eight grips fill the cells around the centre cell, where the title bar sits.
        auto grip = [](int kind, int position) {
            return new QGrip(kind, position, QStringLiteral("#40444b"), QStringLiteral("#202225"));
        };
        grid->addWidget(grip(2, 4), 0, 0);
        grid->addWidget(grip(0, 0), 0, 1);
        grid->addWidget(grip(2, 5), 0, 2);
        grid->addWidget(grip(1, 3), 1, 0);
        auto *bar = new Titlebar(&window);
        auto *inner = new QVBoxLayout;
        inner->addWidget(bar);
        inner->addStretch();
        grid->addLayout(inner, 1, 1);
        grid->addWidget(grip(1, 1), 1, 2);
        grid->addWidget(grip(2, 6), 2, 0);
        grid->addWidget(grip(0, 2), 2, 1);
        grid->addWidget(grip(2, 7), 2, 2);
        window.resize(480, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        save(window, QStringLiteral("window-chrome"));
        const QImage image = window.grab().toImage();
        // The top edge grip: its border above, its fill below.
        QCOMPARE(image.pixelColor(240, 0), QColor(QStringLiteral("#202225")));
        QCOMPARE(image.pixelColor(240, 2), QColor(QStringLiteral("#40444b")));
    }
};

QTEST_MAIN(TestWidgetLook)
#include "tst_widgetlook.moc"
