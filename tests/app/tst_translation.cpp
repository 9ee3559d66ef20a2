// The German translation: loaded for a German user at start-up, shown in the
// tray menu and the sign-in page, and complete in the shipped .ts file.
#include "connectdialog.h"
#include "qbutton.h"
#include "records.h"
#include "translation.h"
#include "tray.h"
#include "workspacebar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include <memory>

namespace {

QWidget *mainWindow()
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->inherits("ConnectDialog"))
            return window;
    }
    return nullptr;
}

QSet<QString> placeholders(const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("%\\d+"));
    QSet<QString> found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

// Accelerator marks: an ampersand not doubled.
int accelerators(QString text)
{
    text.remove(QStringLiteral("&&"));
    return int(text.count(QLatin1Char('&')));
}

} // namespace

class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        // main() passes the system locale, which the test's main() made German.
        QCOMPARE(QLocale::system().language(), QLocale::German);
        QVERIFY(installTranslation(&translator, QLocale::system()));
    }

    void noTranslationForEnglish()
    {
        QTranslator english;
        QVERIFY(!installTranslation(&english, QLocale(QLocale::English, QLocale::UnitedStates)));
    }

    // The menu's actions in German; the submenu's title is not translated.
    void trayMenu()
    {
        Tray tray;
        auto *menu = tray.findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(menu);
        QStringList top;
        QMenu *settings = nullptr;
        for (const QAction *action : menu->actions()) {
            top.append(action->text());
            if (action->menu())
                settings = action->menu();
        }
        QCOMPARE(top, (QStringList{QStringLiteral("Settings"), QString(),
                                   QStringLiteral("&Protokolle abrufen"), QStringLiteral("Ö&ffnen"),
                                   QStringLiteral("&Beenden")}));
        QVERIFY(settings);
        QStringList inSettings;
        for (const QAction *action : settings->actions())
            inSettings.append(action->text());
        QCOMPARE(inSettings, (QStringList{QStringLiteral("&Automatisch starten"),
                                          QStringLiteral("&Nicht automatisch starten")}));
    }

    void signInPage_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("workspace")
            << QStringLiteral("workspaceEdit") << QStringLiteral("Arbeitsbereich")
            << QStringLiteral("Arbeitsbereich eingeben");
        QTest::newRow("username") << QStringLiteral("usernameEdit")
                                  << QStringLiteral("Benutzername")
                                  << QStringLiteral("E-Mail-Adresse eingeben");
        QTest::newRow("password") << QStringLiteral("passwordEdit") << QStringLiteral("Passwort")
                                  << QStringLiteral("Passwort eingeben");
    }

    // The main window opens on the sign-in page: its fields, their labels
    // and its button in German.
    void signInPage()
    {
        QFETCH(QString, field);
        QFETCH(QString, label);
        QFETCH(QString, placeholder);
        Tray tray;
        const QWidget *window = mainWindow();
        QVERIFY(window);
        auto *edit = window->findChild<QLineEdit *>(field);
        QVERIFY(edit);
        QCOMPARE(edit->placeholderText(), placeholder);
        QLabel *labelWidget = nullptr;
        for (const QFormLayout *form : edit->parentWidget()->findChildren<QFormLayout *>()) {
            if (form->indexOf(edit) >= 0)
                labelWidget = qobject_cast<QLabel *>(form->labelForField(edit));
        }
        QVERIFY(labelWidget);
        QCOMPARE(labelWidget->text(), label);
        auto *signIn = window->findChild<QAbstractButton *>(QStringLiteral("signInButton"));
        QVERIFY(signIn);
        QCOMPARE(signIn->text(), QStringLiteral("Anmelden"));
    }

    // A workspace not yet signed in is named and labelled in German: its
    // name over the robots panel and its button in the bar.
    void blankWorkspace()
    {
        Tray tray;
        auto *window = qobject_cast<ConnectDialog *>(mainWindow());
        QVERIFY(window);
        Workspace *ws = window->current();
        QVERIFY(ws);
        QCOMPARE(ws->name, QStringLiteral("Arbeitsbereich"));
        QCOMPARE(WorkspaceBar::button(ws)->text(), QStringLiteral("AB"));
        auto *name = window->findChild<QAbstractButton *>(QStringLiteral("btn_workspace_name"));
        QVERIFY(name);
        // Elided to the hidden panel's width; the whole name is described.
        QCOMPARE(name->accessibleDescription(), QStringLiteral("Arbeitsbereich"));
    }

    // Qt's own texts are German too: a line edit's context menu.
    void qtOwnTexts()
    {
        QTranslator qt;
        QVERIFY(installQtTranslation(&qt, QLocale::system()));
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction *action : menu->actions())
            texts.append(action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0));
        QVERIFY2(texts.contains(QStringLiteral("Rückgängig")), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(QStringLiteral("Einfügen")), qPrintable(texts.join(u'|')));
        QCoreApplication::removeTranslator(&qt);
    }

    // The title bar's buttons explain themselves in German.
    void titleBar()
    {
        Tray tray;
        const QWidget *window = mainWindow();
        QVERIFY(window);
        QStringList tips;
        for (const QAbstractButton *button : window->findChildren<QAbstractButton *>())
            tips.append(button->toolTip());
        for (const char *tip : {"Minimieren", "Maximieren", "Schließen"})
            QVERIFY2(tips.contains(QString::fromUtf8(tip)), tip);
    }

    // Every message of the shipped German file is translated, current, and
    // keeps its placeholders and accelerator marks.
    void shippedFileComplete()
    {
        QFile file(QStringLiteral(LF_SOURCE_DIR "/translations/lumenforge_de.ts"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString context;
        QString source;
        int messages = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto name = xml.name();
            if (name == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (name == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (name == QLatin1String("translation")) {
                const QString where = context + QLatin1String(": ") + source;
                QVERIFY2(xml.attributes().value(QLatin1String("type")).isEmpty(),
                         qPrintable(where));
                const QString translation = xml.readElementText();
                QVERIFY2(!translation.isEmpty(), qPrintable(where));
                QCOMPARE(placeholders(translation), placeholders(source));
                QVERIFY2(accelerators(translation) == accelerators(source), qPrintable(where));
                ++messages;
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(messages > 0);
    }

private:
    QTranslator translator;
};

int main(int argc, char *argv[])
{
    // A German user's session, set before the application reads the locale.
    qputenv("LC_ALL", "de_DE.UTF-8");
    qputenv("LANG", "de_DE.UTF-8");
    QApplication app(argc, argv);
    TestTranslation test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translation.moc"
