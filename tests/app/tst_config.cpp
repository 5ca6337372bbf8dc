/*
 * Tests how AppConfig builds its addresses. The server host comes from a PreferenceStore, or a
 * default when none is stored. The API base, the push-channel URL and media URLs are all built
 * from that host, plus an optional media token. Each case sets the host through configure or
 * AppConfig::initFrom and then compares the derived strings. cleanup resets AppConfig after every
 * case and data row, so the cases that expect an uninitialised AppConfig see no earlier setup. The
 * data rows fix how media paths are trimmed and joined to the base, and how token query pairs are
 * replaced, dropped or kept.
 */
#include "config.h"
#include "support/await.h"
#include "support/suite.h"
#include "utils/preference_store.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;

namespace {
const QString kHost = QStringLiteral("chat.example.org");
// The API base the media rows expect for kHost: https, then the host, then the /veyra path.
const QString kBase = QStringLiteral("https://chat.example.org/veyra");
} // namespace

class TestConfig : public QObject
{
    Q_OBJECT

private:
    // Shared setup for the media cases: it stores kHost under server_host in a throwaway file,
    // initialises AppConfig from it, then sets or clears the token. A QVERIFY failure here returns
    // only from this helper, not from the calling test. The temporary directory is deleted on
    // return, so later lookups go through AppConfig alone.
    void configure(std::optional<QString> token)
    {
        QTemporaryDir dir;
        PreferenceStore store(dir.filePath(QStringLiteral("p.json")));
        QVERIFY(store.setString(QStringLiteral("server_host"), kHost));
        AppConfig::initFrom(store);
        AppConfig::setMediaToken(std::move(token));
    }

private Q_SLOTS:
    // Qt runs this after every test function and after every data row, so each mediaUrl row and
    // addressesBeforeInitFail start from an uninitialised AppConfig.
    void cleanup() { AppConfig::reset(); }

    void hostComesFromThePreferenceOrTheDefault()
    {
        QTemporaryDir dir;
        PreferenceStore store(dir.filePath(QStringLiteral("p.json")));
        AppConfig::initFrom(store);
        QCOMPARE(AppConfig::serverHost(), AppConfig::kDefaultServerHost);
        // An empty stored host is taken unchanged.
        QVERIFY(store.setString(QStringLiteral("server_host"), QString()));
        AppConfig::initFrom(store);
        // An empty host leaves nothing between the scheme's slashes and the /veyra path.
        QCOMPARE(AppConfig::apiBase(), QStringLiteral("https:///veyra"));
        QVERIFY(store.setString(QStringLiteral("server_host"), QStringLiteral(" H:9 ")));
        AppConfig::initFrom(store);
        QCOMPARE(AppConfig::wsUrl(QStringLiteral("u 1"), QStringLiteral("t&k")),
            QStringLiteral("wss:// H:9 /veyra/ws/u 1?token=t&k"));
    }

    void unreadablePreferencesFailTheStart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"server_host":"h:1"})");
        file.close();
        // The file exists and holds a valid host, but the injected reader reports Failed. The
        // error must therefore come from the read outcome, not from parsing.
        const PreferenceStore store(path, [](const QString &) {
            return PreferenceStore::FileRead { PreferenceStore::FileRead::Outcome::Failed, {},
                QStringLiteral("locked") };
        });
        // A failed initFrom throws and leaves AppConfig uninitialised, which the logic_error from
        // serverHost confirms.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, AppConfig::initFrom(store));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, AppConfig::serverHost());
    }

    void addressesBeforeInitFail()
    {
        // With no initFrom since the last reset, every accessor throws instead of falling back to
        // a default, and so does the free buildMediaUrl.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, AppConfig::apiBase());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, AppConfig::mediaUrl(QStringLiteral("a.png")));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, veyra::buildMediaUrl(QStringLiteral("a.png")));
    }

    // A null token column means that no token is set. Paths are trimmed, and relative paths get
    // kBase plus exactly one slash.
    void mediaUrl_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        const QString t = QStringLiteral("tok");
        QTest::newRow("relative with slash")
            << QStringLiteral("/media/a.png") << t << kBase + "/media/a.png?token=tok";
        QTest::newRow("relative without slash")
            << QStringLiteral("media/a.png") << t << kBase + "/media/a.png?token=tok";
        // Only the old token pair goes, the remaining pairs keep their order, the new token goes
        // last, and the fragment stays after the query.
        QTest::newRow("old token replaced, fragment kept") << QStringLiteral(
            " /media/a.png?token=old&w=2#frag ") << t << kBase + "/media/a.png?w=2&token=tok#frag";
        // The host matches regardless of case. With no token, both the token and access_token
        // pairs are removed, and the emptied query leaves no '?'.
        QTest::newRow("no token: pairs dropped, no question mark")
            << QStringLiteral("https://CHAT.example.org/media/a.png?token=x&access_token=y")
            << QString() << QStringLiteral("https://CHAT.example.org/media/a.png");
        QTest::newRow("empty pairs dropped")
            << QStringLiteral("media/a?a=1&&b=2&") << QString() << kBase + "/media/a?a=1&b=2";
        // Names are matched after unescaping, so the escaped form counts as the token name.
        QTest::newRow("escaped token name counts")
            << QStringLiteral("media/a?t%6Fken=x&a=1") << QString() << kBase + "/media/a?a=1";
        QTest::newRow("name differing in case stays")
            << QStringLiteral("media/a?Token=x") << QString() << kBase + "/media/a?Token=x";
        // The token is form-encoded: the space becomes '+', while '/' and '+' are percent-escaped.
        QTest::newRow("token encoded")
            << QStringLiteral("m") << QStringLiteral("a b/+") << kBase + "/m?token=a+b%2F%2B";
        // A foreign host only loses its surrounding blanks, and its token stays.
        QTest::newRow("other host untouched")
            << QStringLiteral(" https://cdn.other.com/media/a.png?token=x ") << t
            << QStringLiteral("https://cdn.other.com/media/a.png?token=x");
        QTest::newRow("blank") << QStringLiteral("   ") << t << QString();
        // Plain http on the own host still has old tokens stripped, but it gets no new one.
        QTest::newRow("clear text on own host gets no token")
            << QStringLiteral("http://chat.example.org/media/a.png?token=old&w=1") << t
            << QStringLiteral("http://chat.example.org/media/a.png?w=1");
        QTest::newRow("protocol-relative on own host")
            << QStringLiteral("//chat.example.org/media/a.png") << t
            << QStringLiteral("//chat.example.org/media/a.png?token=tok");
        QTest::newRow("broken escape kept as is")
            << QStringLiteral("m?%zz=1") << QString() << kBase + "/m?%zz=1";
    }

    void mediaUrl()
    {
        QFETCH(QString, path);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        // A null QString from the data column becomes nullopt, so this row runs with no token set
        // at all.
        configure(token.isNull() ? std::nullopt : std::optional(token));
        QCOMPARE(AppConfig::mediaUrl(path), expected);
    }

    void mediaUrlOfNothingIsEmpty()
    {
        configure(QStringLiteral("tok"));
        // An absent path gives a null string even when a token is set.
        QCOMPARE(AppConfig::mediaUrl(std::nullopt), QString());
    }

    // The free function rewrites absolute URLs only when they are on the own host and have a media
    // path. Any other absolute URL comes back exactly as given, blanks included, unlike mediaUrl,
    // which trims foreign URLs.
    void buildMediaUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative") << QStringLiteral("files/x.bin")
                                  << kBase + "/files/x.bin?token=tok";
        QTest::newRow("absolute media on own host")
            << QStringLiteral("https://chat.example.org/veyra/media/x.jpg")
            << QStringLiteral("https://chat.example.org/veyra/media/x.jpg?token=tok");
        QTest::newRow("absolute media elsewhere")
            << QStringLiteral("https://cdn.io/media/x.jpg?token=keep")
            << QStringLiteral("https://cdn.io/media/x.jpg?token=keep");
        QTest::newRow("absolute, no media path, kept untrimmed") << QStringLiteral(
            "  https://cdn.io/avatar.png  ") << QStringLiteral("  https://cdn.io/avatar.png  ");
        QTest::newRow("own host without media path untouched")
            << QStringLiteral("https://chat.example.org/avatar.png?token=x")
            << QStringLiteral("https://chat.example.org/avatar.png?token=x");
        QTest::newRow("blank") << QStringLiteral(" \t ") << QString();
    }

    void buildMediaUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        configure(QStringLiteral("tok"));
        QCOMPARE(veyra::buildMediaUrl(url), expected);
    }

    // Test mode points QStandardPaths at test locations, so init reads a throwaway process store.
    // init is awaited before serverHost is read, and the host must equal the stored value or the
    // default.
    void initReadsTheProcessStore()
    {
        QStandardPaths::setTestModeEnabled(true);
        test::await(AppConfig::init());
        QCOMPARE(AppConfig::serverHost(),
            PreferenceStore::instance()
                .getString(QStringLiteral("server_host"))
                .value_or(AppConfig::kDefaultServerHost));
    }
};

// The class is declared in this .cpp file, so its moc output is included at the end.
VEYRA_TEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
