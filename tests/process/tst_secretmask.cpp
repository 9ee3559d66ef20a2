// The forms of a secret that SecretMask hides, and the text it leaves alone.
#include "secretmask.h"

#include <QTest>

class TestSecretMask : public QObject
{
    Q_OBJECT

private slots:
    void masks_data();
    void masks();
};

void TestSecretMask::masks_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");

    const QString pw = QStringLiteral("hunter-22");
    // Base64 of "hunter-22 rest of the stream" after 0, 1 and 2 other bytes:
    // the characters that depend on the secret's bits alone are masked.
    QTest::newRow("Base64, secret at a stream's start")
        << pw << "aHVudGVyLTIyIHJlc3Qgb2YgdGhlIHN0cmVhbQ=="
        << "********IHJlc3Qgb2YgdGhlIHN0cmVhbQ==";
    QTest::newRow("Base64, one byte before the secret")
        << pw << "YWh1bnRlci0yMiByZXN0IG9mIHRoZSBzdHJlYW0="
        << "YW********iByZXN0IG9mIHRoZSBzdHJlYW0=";
    QTest::newRow("Base64, two bytes before the secret")
        << pw << "YWJodW50ZXItMjIgcmVzdCBvZiB0aGUgc3RyZWFt"
        << "YWJ********IgcmVzdCBvZiB0aGUgc3RyZWFt";
    QTest::newRow("Base64 of the secret alone") << pw << "pw aHVudGVyLTIy."
                                                << "pw ********.";
    QTest::newRow("HTTP Basic header")
        << pw << "Authorization: Basic YWxpY2VAZXhhbXBsZS50ZXN0Omh1bnRlci0yMg=="
        << "Authorization: Basic ********";
    QTest::newRow("Basic header without padding")
        << pw << "Basic YWxpY2VAZXhhbXBsZS50ZXN0Omh1bnRlci0yMg;"
        << "Basic ********;";
    QTest::newRow("URL-safe Base64") << "?\?>>"
                                     << "jwt Pz8-Pg and Pz8+Pg=="
                                     << "jwt ******** and ********";
    QTest::newRow("hex, lower case") << pw << "key=68756e7465722d3232;"
                                     << "key=********;";
    QTest::newRow("hex, upper case") << pw << "key=68756E7465722D3232;"
                                     << "key=********;";
    QTest::newRow("hex, mixed case") << pw << "key=68756e7465722D3232;"
                                     << "key=********;";
    const QString url = QStringLiteral("p@ss w/rd%");
    QTest::newRow("percent-encoded, every reserved byte")
        << url << "GET /?pw=p%40ss%20w%2Frd%25&x=1"
        << "GET /?pw=********&x=1";
    QTest::newRow("percent-encoded, lower-case hex") << url << "pw=p%40ss%20w%2frd%25"
                                                     << "pw=********";
    QTest::newRow("form-encoded") << url << "pw=p%40ss+w%2Frd%25&go"
                                  << "pw=********&go";
    QTest::newRow("percent-encoded in part") << url << "pw=p@ss%20w/rd%25"
                                             << "pw=********";
    QTest::newRow("non-ASCII, percent-encoded")
        << QString::fromUtf8("pässwort") << "pw=p%C3%A4sswort"
        << "pw=********";
    QTest::newRow("the secret itself") << pw << "said hunter-22 twice: hunter-22"
                                       << "said ******** twice: ********";
    QTest::newRow("unrelated text") << pw << "hunter-2 aHVudGVy 68756e74 p%40ss"
                                    << "hunter-2 aHVudGVy 68756e74 p%40ss";
    // Its Base64 middle "YW" is too short to tell from other text.
    QTest::newRow("short secret") << "ab"
                                  << "ab YWI= 6162 YW"
                                  << "******** ******** ******** YW";
}

void TestSecretMask::masks()
{
    QFETCH(QString, secret);
    QFETCH(QString, text);
    SecretMask mask;
    mask.setIdentity(QStringLiteral("alice@example.test"));
    mask.add(secret);
    QTEST(mask.apply(text), "masked");
}

QTEST_GUILESS_MAIN(TestSecretMask)
#include "tst_secretmask.moc"
