#include "config.h"
#include "desktop/deep_link.h"
#include "desktop/deep_link_service.h"
#include "engine/method_channel.h"
#include "support/await.h"
#include "support/settle.h"
#include "support/suite.h"
#include "utils/debug_log.h"
#include "utils/preference_store.h"

#include <QTemporaryDir>
#include <QTest>

using namespace veyra;

namespace {

// Turns an optional target into comparable text, so an empty optional reads "none", the value the
// data rows expect for rejected input.
QString describe(const std::optional<DeepLinkTarget> &target)
{
    return target ? deepLinkTargetText(*target) : QStringLiteral("none");
}

} // namespace

class TestDeepLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The cardLinks rows depend on this host and port: an https URL on im.example:8443 is
    // accepted, but the same host on port 9 or another host yields none.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        PreferenceStore store(m_dir.filePath(QStringLiteral("prefs.json")));
        QVERIFY(store.setString(QStringLiteral("server_host"), QStringLiteral("im.example:8443")));
        AppConfig::initFrom(store);
    }

    // The service is one instance shared by all test functions, so it is reset first to keep a
    // handler, a queued link or a scheduler left by one test from reaching the next.
    void init() { DeepLinkService::instance().reset(); }

    // The host is matched in any case but the scheme only in lower case. Ids keep their case, are
    // percent-decoded and are cut at the next slash, query or fragment. Surrounding whitespace is
    // trimmed.
    void grammar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target");
        const QString none = QStringLiteral("none");
        QTest::newRow("chat") << "veyra://chat/42"
                              << "ChatDeepLink(42)";
        QTest::newRow("host any case, id keeps case") << "veyra://CONVERSATION/Ab"
                                                      << "ChatDeepLink(Ab)";
        QTest::newRow("chat without id") << "veyra://chat" << none;
        QTest::newRow("chat with empty id") << "veyra://chat/" << none;
        QTest::newRow("extra segments ignored") << "veyra://chat/7/x?y=1#z"
                                                << "ChatDeepLink(7)";
        QTest::newRow("percent-decoded") << "veyra://chat/a%20b"
                                         << "ChatDeepLink(a b)";
        QTest::newRow("trimmed") << "  veyra://chat/9 \n"
                                 << "ChatDeepLink(9)";
        QTest::newRow("msgcenter") << "veyra://msgcenter/anything"
                                   << "MessageCenterDeepLink()";
        QTest::newRow("messagecenter") << "veyra://messagecenter"
                                       << "MessageCenterDeepLink()";
        QTest::newRow("message_center") << "veyra://message_center"
                                        << "MessageCenterDeepLink()";
        QTest::newRow("consult doctor") << "veyra://consult/doctor/7"
                                        << "ConsultDeepLink(doctor,7)";
        QTest::newRow("consult role any case") << "veyra://consultation/PATIENT/Q1/x"
                                               << "ConsultDeepLink(patient,Q1)";
        // A single segment that is not a role is taken as a patient id, so consult/7 becomes
        // patient 7. consult/patient alone has a role but no id and gives none.
        QTest::newRow("consult bare id") << "veyra://consult/7"
                                         << "ConsultDeepLink(patient,7)";
        QTest::newRow("consult role only") << "veyra://consult/patient" << none;
        QTest::newRow("consult unknown role") << "veyra://consult/nurse/7" << none;
        QTest::newRow("consult nothing") << "veyra://consult" << none;
        QTest::newRow("consult id dot-dot") << "veyra://consult/doctor/.." << none;
        QTest::newRow("consult id dot") << "veyra://consult/patient/." << none;
        // %2e%2E decodes to "..", so the dot check runs on the decoded id and an encoded dot-dot
        // is rejected like a plain one.
        QTest::newRow("consult bare id dot-dot") << "veyra://consult/%2e%2E" << none;
        QTest::newRow("tab") << "veyra://tab/Contacts"
                             << "TabDeepLink(contacts)";
        QTest::newRow("tab alias") << "veyra://tab/mine"
                                   << "TabDeepLink(mine)";
        QTest::newRow("unknown tab") << "veyra://tab/settings" << none;
        QTest::newRow("tab without name") << "veyra://tab" << none;
        QTest::newRow("unknown host") << "veyra://settings/1" << none;
        QTest::newRow("scheme in capitals") << "VEYRA://chat/1" << none;
        // Text without a scheme is taken as a chat id, but only when it has no slash and no blank.
        QTest::newRow("bare id") << "12345"
                                 << "ChatDeepLink(12345)";
        QTest::newRow("bare text with slash") << "a/b" << none;
        QTest::newRow("bare text with blank") << "a b" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("blank") << "   " << none;
        QTest::newRow("other scheme") << "https://x/chat/1" << none;
    }

    void grammar()
    {
        QFETCH(QString, text);
        QFETCH(QString, target);
        QCOMPARE(describe(parseDeepLink(text)), target);
    }

    // parseDeepLink accepts an optional string, and an absent one gives no target rather than
    // failing.
    void noneIsNoTarget()
    {
        QCOMPARE(describe(parseDeepLink(std::nullopt)), QStringLiteral("none"));
    }

    // Aliases share an index and case is ignored: chats and MSG map to 0, profile and me to 4. An
    // unknown or empty name gives nullopt.
    void tabIndexes()
    {
        const QList<std::pair<QString, std::optional<int>>> cases = {
            { "chats", 0 },
            { "MSG", 0 },
            { "contact", 1 },
            { "moments", 2 },
            { "Group", 3 },
            { "profile", 4 },
            { "me", 4 },
            { "settings", std::nullopt },
            { "", std::nullopt },
        };
        // QVERIFY2 names the failing tab, because std::optional<int> cannot be printed by
        // QCOMPARE.
        for (const auto &[name, index] : cases)
            QVERIFY2(tabIndexFor(name) == index, qPrintable(name));
    }

    // Only "doctor" gets the transfer path, and any other role, even nurse, gets the patient
    // result path. The id is percent-encoded with the characters !*'()~ left as they are, so "a
    // b/c" becomes a%20b%2Fc.
    void consultPaths()
    {
        QCOMPARE(
            consultStationPath("doctor", "7"), QStringLiteral("/doctor/consultation/7/transfer"));
        QCOMPARE(consultStationPath("patient", "a b/c"),
            QStringLiteral("/consultation/a%20b%2Fc/result"));
        QCOMPARE(
            consultStationPath("nurse", "x!*'()~"), QStringLiteral("/consultation/x!*'()~/result"));
    }

    // A card yields a link only when kind is notify in any case and the trimmed url is a path or
    // an https URL on the configured host and port. The path must have the
    // consultation/<id>/result or doctor/consultation/<id>/transfer shape. A /halvo prefix is
    // accepted where /x is not, and the id stays encoded in the link.
    void cardLinks_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("link");
        const QString none = QStringLiteral("none");
        QTest::newRow("path only") << R"({"kind":"notify","url":"/halvo/consultation/9/result"})"
                                   << "veyra://consult/patient/9";
        QTest::newRow("own host, doctor")
            << R"({"kind":"NOTIFY","url":" https://im.example:8443/doctor/consultation/a%20b/transfer "})"
            << "veyra://consult/doctor/a%20b";
        QTest::newRow("other host")
            << R"({"kind":"notify","url":"https://evil.example/consultation/9/result"})" << none;
        QTest::newRow("own host, other port")
            << R"({"kind":"notify","url":"https://im.example:9/consultation/9/result"})" << none;
        QTest::newRow("not notify") << R"({"kind":"card","url":"/consultation/9/result"})" << none;
        QTest::newRow("kind absent") << R"({"url":"/consultation/9/result"})" << none;
        QTest::newRow("wrong shape")
            << R"({"kind":"notify","url":"/consultation/9/detail"})" << none;
        QTest::newRow("extra segment")
            << R"({"kind":"notify","url":"/x/consultation/9/result"})" << none;
        QTest::newRow("blank url") << R"({"kind":"notify","url":"  "})" << none;
        QTest::newRow("id dot-dot")
            << R"({"kind":"notify","url":"/consultation/../result"})" << none;
        QTest::newRow("encoded id dot")
            << R"({"kind":"notify","url":"/doctor/consultation/%2E/transfer"})" << none;
        QTest::newRow("url not text") << R"({"kind":"notify","url":5})" << none;
        QTest::newRow("not an object") << R"(["notify"])" << none;
    }

    void cardLinks()
    {
        QFETCH(QString, payload);
        QFETCH(QString, link);
        const std::optional<QString> answer
            = consultPayloadOfCard(Json::parse(payload.toStdString()));
        QCOMPARE(answer.value_or(QStringLiteral("none")), link);
        // A card link leads back to the page it came from.
        if (answer) {
            const auto target = parseDeepLink(answer);
            QVERIFY(target && std::holds_alternative<ConsultDeepLink>(*target));
        }
    }

    // findConversation matches chatId exactly, so "P1" finds nothing. A conversation whose type is
    // "group" opens as a group. A peer without a title shows a fixed fallback text.
    void conversationsAndChatTargets()
    {
        ConversationModel group;
        group.chatId = QStringLiteral("g1");
        group.type = QStringLiteral("group");
        group.title = QStringLiteral("读书会");
        ConversationModel peer;
        peer.chatId = QStringLiteral("p1");
        peer.peerUserId = QStringLiteral("u9");
        const QList<ConversationModel> list { group, peer };
        QCOMPARE(
            findConversation(list, QStringLiteral("p1"))->peerUserId, std::optional<QString>("u9"));
        QVERIFY(!findConversation(list, QStringLiteral("P1")));

        const ChatOpenTarget groupTarget = ChatOpenTarget::of(group);
        QVERIFY(groupTarget.isGroup);
        QCOMPARE(groupTarget.displayTitle(), QStringLiteral("读书会"));
        const ChatOpenTarget peerTarget = ChatOpenTarget::of(peer);
        QVERIFY(!peerTarget.isGroup);
        QCOMPARE(peerTarget.displayTitle(), QStringLiteral("用户"));
    }

    // The scheduler only records frames, so nothing reaches the handler until the test runs one.
    void linksBeforeAttachWaitForTheFrameAfterIt()
    {
        DebugLogCapture log;
        std::vector<std::function<void()>> frames;
        DeepLinkService &service = DeepLinkService::instance();
        service.setFrameScheduler(
            [&](std::function<void()> run) { frames.push_back(std::move(run)); });
        QStringList delivered;

        service.handlePayload(QStringLiteral("veyra://chat/1"));
        service.handlePayload(QStringLiteral("veyra://nothing"));
        // Before any handler is attached only the newest valid link is kept: chat/2 replaces
        // chat/1, and the unrecognized link is logged and dropped.
        service.handlePayload(QStringLiteral("veyra://chat/2"));
        service.attach([&](const DeepLinkTarget &t) { delivered << deepLinkTargetText(t); });
        // attach delivers nothing by itself. It schedules exactly one frame, and delivery happens
        // when that frame runs.
        QVERIFY(delivered.isEmpty());
        QCOMPARE(frames.size(), size_t(1));
        frames.front()();
        QCOMPARE(delivered, QStringList { "ChatDeepLink(2)" });
        QVERIFY(log.lines().contains("[DeepLinkService] 忽略无法识别的深链: veyra://nothing"));
        QVERIFY(log.lines().contains(
            "[DeepLinkService] 深链目标: ChatDeepLink(2) (raw=veyra://chat/2)"));

        // While attached: at once, inside handlePayload.
        service.handlePayload(QStringLiteral("veyra://tab/me"));
        QCOMPARE(delivered.last(), QStringLiteral("TabDeepLink(me)"));

        // Detached: kept for the next main screen, which gets only the newest.
        service.detach();
        service.handlePayload(QStringLiteral("veyra://msgcenter"));
        // After detach the link is held, not delivered, so the count stays at the two earlier
        // deliveries.
        QCOMPARE(delivered.size(), 2);
        service.attach([&](const DeepLinkTarget &t) { delivered << deepLinkTargetText(t); });
        // The second attach scheduled a new frame at the back of the vector, and running it hands
        // over the held link.
        frames.back()();
        QCOMPARE(delivered.last(), QStringLiteral("MessageCenterDeepLink()"));
        // Attaching with nothing pending schedules nothing.
        const size_t scheduled = frames.size();
        service.attach([](const DeepLinkTarget &) {});
        QCOMPARE(frames.size(), scheduled);
    }

    // An exception from the handler is caught and its message logged. The link counts as consumed:
    // a later attach, with all pending work settled, does not deliver it again.
    void aFailingHandlerLosesTheLinkAndIsReported()
    {
        DebugLogCapture log;
        DeepLinkService &service = DeepLinkService::instance();
        int calls = 0;
        service.attach([&](const DeepLinkTarget &) {
            ++calls;
            throw std::runtime_error("boom");
        });
        service.handlePayload(QStringLiteral("veyra://chat/1"));
        QCOMPARE(calls, 1);
        QVERIFY(log.lines().contains("[DeepLinkService] 处理深链失败: boom"));
        service.detach();
        service.attach([&](const DeepLinkTarget &) { ++calls; });
        QVERIFY(test::settle());
        QCOMPARE(calls, 1);
    }

    // Calling init twice leaves one log line, so the initial-link query is made only once. Here it
    // reports the query as unavailable.
    void initAsksTheChannelOnceAndAnswersIncomingLinks()
    {
        DebugLogCapture log;
        DeepLinkService &service = DeepLinkService::instance();
        QStringList delivered;
        service.attach([&](const DeepLinkTarget &t) { delivered << deepLinkTargetText(t); });
        test::await(service.init());
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith("[DeepLinkService] getInitialLink 不可用: "));
        test::await(service.init());
        QCOMPARE(log.lines().size(), 1);

        const engine::MethodChannel channel(QStringLiteral("com.veymsg.app/deeplink"));
        // Incoming calls on the deeplink channel are handled only for the method onDeepLink. The
        // call to somethingElse is ignored, so only chat/5 arrives.
        test::await(
            channel.invokeIncoming(QStringLiteral("onDeepLink"), QStringLiteral("veyra://chat/5")));
        test::await(channel.invokeIncoming(
            QStringLiteral("somethingElse"), QStringLiteral("veyra://chat/6")));
        QCOMPARE(delivered, QStringList { "ChatDeepLink(5)" });
    }

private:
    QTemporaryDir m_dir;
};

VEYRA_TEST_GUILESS_MAIN(TestDeepLink)
#include "tst_deep_link.moc"
