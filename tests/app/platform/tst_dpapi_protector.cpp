/*
 * Tests DpapiProtector against two fake crypt32 calls handed to its constructor, so no real
 * Windows call runs. Sealing gives text that starts with the protector's prefix and carries the
 * fake blob in base64, and reading it back gives the plain bytes. Text without the prefix, with
 * broken base64, with nothing after the prefix, or with a blob the unprotect call refuses reads
 * back as none. A protector whose calls refuse, or that has no calls bound, throws ProtectionError
 * on protect and gives none on unprotect.
 */
#include "services/platform/dpapi_protector.h"
#include "support/await.h"
#include "support/suite.h"

#include <QTest>

#include <algorithm>

using namespace veyra;

namespace {

// Stands in for crypt32: a blob is the plain bytes reversed behind a marker, and a blob without
// the marker is refused, as DPAPI refuses another user's or a damaged blob.
const std::string kMarker = "blob:";

// Never fails: "ab" seals to "blob:ba", so a test can rebuild the exact blob the protector should
// have stored.
std::optional<std::string> fakeProtect(const std::string &plain)
{
    return kMarker + std::string(plain.rbegin(), plain.rend());
}

std::optional<std::string> fakeUnprotect(const std::string &blob)
{
    // rfind with position 0 only matches the marker at the very start, so "xblob:ab" is refused as
    // well.
    if (blob.rfind(kMarker, 0) != 0)
        return std::nullopt;
    const std::string body = blob.substr(kMarker.size());
    return std::string(body.rbegin(), body.rend());
}

std::optional<std::string> refuse(const std::string &)
{
    return std::nullopt;
}

} // namespace

class TestDpapiProtector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sealsThroughTheCallsAndReadsBack()
    {
        DpapiProtector protector({ &fakeProtect, &fakeUnprotect });
        const QByteArray plain = QStringLiteral("tøken 🙂").toUtf8();
        const QString sealed = test::await(protector.protect(plain));
        QVERIFY(sealed.startsWith(DpapiProtector::kPrefix));
        QVERIFY(protector.isProtectedForm(sealed));
        // The base64 after the prefix must decode to what fakeProtect makes from the same UTF-8
        // bytes, so the protector hands the bytes through unchanged, multibyte characters
        // included.
        QCOMPARE(QByteArray::fromBase64(sealed.mid(DpapiProtector::kPrefix.size()).toLatin1()),
            QByteArray::fromStdString(*fakeProtect(plain.toStdString())));
        QCOMPARE(test::await(protector.unprotect(sealed)), plain);
        // Several uses of one protector keep working.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(test::await(protector.unprotect(sealed)), plain);
    }

    void foreignOrDamagedTextReadsAsNone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("older base64 form") << QStringLiteral("c2VjcmV0");
        QTest::newRow("prefix with broken base64") << QStringLiteral("dpapi1:@@@");
        QTest::newRow("prefix with nothing") << QStringLiteral("dpapi1:");
        // Valid base64 under the right prefix, but "other" lacks the marker, so only the unprotect
        // call can reject it.
        QTest::newRow("blob Windows refuses")
            << QStringLiteral("dpapi1:") + QString::fromLatin1(QByteArray("other").toBase64());
    }

    void foreignOrDamagedTextReadsAsNone()
    {
        QFETCH(QString, text);
        DpapiProtector protector({ &fakeProtect, &fakeUnprotect });
        QVERIFY(!test::await(protector.unprotect(text)));
    }

    void refusedOrUnboundCallsFailClosed()
    {
        DpapiProtector refusing({ &refuse, &refuse });
        QVERIFY_THROWS_EXCEPTION(ProtectionError, test::await(refusing.protect("secret")));
        // Empty braces leave both calls unbound.
        DpapiProtector unbound({});
        QVERIFY_THROWS_EXCEPTION(ProtectionError, test::await(unbound.protect("secret")));
        DpapiProtector reader({ &fakeProtect, &fakeUnprotect });
        const QString sealed = test::await(reader.protect("secret"));
        // The sealed text is sound, so the none here comes from the refusing or missing unprotect
        // call and not from the text.
        QVERIFY(!test::await(refusing.unprotect(sealed)));
        QVERIFY(!test::await(unbound.unprotect(sealed)));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestDpapiProtector)
#include "tst_dpapi_protector.moc"
