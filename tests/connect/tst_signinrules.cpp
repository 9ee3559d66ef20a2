// The sign-in form's rules: the completion of a bare workspace name and the
// validation of the three fields.
#include "signinrules.h"

#include <QTest>

class TestSignInRules : public QObject
{
    Q_OBJECT

private slots:
    void workspaceHost_data()
    {
        // A valid host has a dot, does not start or end with a dot, has no leading underscore and
        // no space, and the label after the first dot does not start with a digit. Dash, plus and
        // underscore are accepted inside.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("host") << "acme.lumenforge.io" << true;
        QTest::newRow("one dot, one letter") << "acme.b" << true;
        // A bare name fails validation, even though the completion test below turns it into a
        // valid host.
        QTest::newRow("bare name") << "acme" << false;
        QTest::newRow("ends in a dot") << "acme.lumenforge." << false;
        QTest::newRow("starts with an underscore") << "_acme.lumenforge.io" << false;
        QTest::newRow("digit after the first dot") << "acme.9lumenforge.io" << false;
        QTest::newRow("starts with a dot") << ".acme.io" << false;
        QTest::newRow("dash and plus inside") << "ac-me+1.lf_x.io" << true;
        QTest::newRow("space") << "acme .io" << false;
        QTest::newRow("empty") << "" << false;
    }
    void workspaceHost()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(SignIn::isValidWorkspaceHost(text), valid);
    }

    void username_data()
    {
        // A valid username has exactly one "@" and a dot after it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("address") << "ann.lee+rpa@example.com" << true;
        QTest::newRow("no at sign") << "ann.example.com" << false;
        QTest::newRow("no dot after the at sign") << "ann@example" << false;
        QTest::newRow("two at signs") << "ann@b@example.com" << false;
        QTest::newRow("empty") << "" << false;
    }
    void username()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(SignIn::isValidUsername(text), valid);
    }

    void password()
    {
        // The boundary lies between six and seven characters: "123456" is rejected and "1234567"
        // accepted.
        QVERIFY(!SignIn::isValidPassword(QStringLiteral("123456")));
        QVERIFY(SignIn::isValidPassword(QStringLiteral("1234567")));
    }

    void completion_data()
    {
        // Only text without a dot gets ".lumenforge.io" appended. Dotted text comes back as typed
        // even when it is invalid, and empty text stays empty.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("completed");
        QTest::newRow("bare name") << "acme"
                                   << "acme.lumenforge.io";
        QTest::newRow("has a dot") << "acme.example.org"
                                   << "acme.example.org";
        QTest::newRow("invalid but dotted") << "acme."
                                            << "acme.";
        QTest::newRow("empty stays empty") << ""
                                           << "";
    }
    void completion()
    {
        QFETCH(QString, typed);
        QFETCH(QString, completed);
        QCOMPARE(SignIn::completeWorkspaceHost(typed), completed);
        // The example host offered to the user must itself pass validation.
        QVERIFY(SignIn::isValidWorkspaceHost(SignIn::exampleWorkspaceHost()));
    }
};

QTEST_GUILESS_MAIN(TestSignInRules)
#include "tst_signinrules.moc"
