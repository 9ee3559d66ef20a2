// The forms of a secret that SecretMask hides, and the text it leaves alone.
#include "secretmask.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

class TestSecretMask : public QObject
{
    Q_OBJECT

private slots:
    void masks_data();
    void masks();
    void quickCheckMissesNoForm_data();
    void quickCheckMissesNoForm();
};

namespace {

// Masking without the quick check: every fixed form, longest first, hex in
// either case. (Percent-encoding is left out: the texts here hold no "%" or "+".)
QString maskedInFull(const QStringList &secrets, const QString &identity, QString text)
{
    QStringList patterns;
    for (const QString &secret : secrets)
        patterns << secret << SecretMask::encodedForms(secret, identity);
    patterns.removeDuplicates();
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &pattern : std::as_const(patterns)) {
        const bool hex = std::all_of(pattern.cbegin(), pattern.cend(), [](QChar c) {
            return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                   (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        });
        text.replace(pattern, SecretMask::maskText(),
                     hex ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    return text;
}

} // namespace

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

void TestSecretMask::quickCheckMissesNoForm_data()
{
    QTest::addColumn<QStringList>("secrets");
    QTest::newRow("one character") << QStringList{"x"};
    QTest::newRow("two characters") << QStringList{"ab"};
    QTest::newRow("three characters") << QStringList{"k9!"};
    QTest::newRow("typical") << QStringList{"Tr0ub4dor&3-horse"};
    QTest::newRow("non-ASCII") << QStringList{QString::fromUtf8("pässwört€")};
    QTest::newRow("two secrets") << QStringList{"hunter-22", "s3cr3t answer"};
}

// Every form of a secret, anywhere in a text and between any neighbours, is
// masked exactly as matching every form in full masks it; text that holds no
// form passes unchanged.
void TestSecretMask::quickCheckMissesNoForm()
{
    QFETCH(QStringList, secrets);
    const QString identity = QStringLiteral("alice@example.test");
    SecretMask mask;
    mask.setIdentity(identity);
    for (const QString &secret : secrets)
        mask.add(secret);

    QStringList forms;
    for (const QString &secret : secrets)
        forms << secret << SecretMask::encodedForms(secret, identity);
    for (const QString &form : QStringList(forms))
        forms << form.toUpper(); // hex in upper case; the rest must stay unmasked
    QString alphabet;
    for (const QString &form : std::as_const(forms))
        alphabet += form;
    alphabet += QStringLiteral("0123456789abcdefABCDEF =:/_-.");
    alphabet.remove(QLatin1Char('%'));
    alphabet.remove(QLatin1Char('+'));

    QRandomGenerator random(20240501);
    const auto noise = [&](int size) {
        QString text;
        for (int i = 0; i < size; ++i)
            text += alphabet.at(random.bounded(int(alphabet.size())));
        return text;
    };
    for (const QString &form : std::as_const(forms)) {
        if (form.contains(QLatin1Char('%')) || form.contains(QLatin1Char('+')))
            continue;
        for (int before = 0; before < 7; ++before) {
            for (int after = 0; after < 3; ++after) {
                const QString text = noise(before) + form + noise(after);
                const QString expected = maskedInFull(secrets, identity, text);
                if (expected != text)
                    QVERIFY2(mask.mayOccurIn(text), qPrintable(text));
                QCOMPARE(mask.apply(text), expected);
            }
        }
    }
    for (int round = 0; round < 2000; ++round) {
        const QString text = noise(random.bounded(60));
        QCOMPARE(mask.apply(text), maskedInFull(secrets, identity, text));
    }
    // Longer secrets let most text through without matching it in full.
    if (secrets.constFirst().size() > 3)
        QVERIFY(!mask.mayOccurIn(u"2024-05-01T10:11:12.345Z"));
    QCOMPARE(mask.apply(QStringLiteral("Work item 100 of queue Invoice intake processed")),
             QStringLiteral("Work item 100 of queue Invoice intake processed"));
}

QTEST_GUILESS_MAIN(TestSecretMask)
#include "tst_secretmask.moc"
