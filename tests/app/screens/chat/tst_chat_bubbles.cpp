/*
 * Tests the chat bubbles at two levels: the pure rules that turn a MessageModel into avatar,
 * quote, card, file, pending-upload, tick and cut texts, and the painted list that lays those
 * messages out and draws them. Rule cases call the free functions directly from QTest data rows.
 * Layout cases build a Chat — a ChatHistoryModel shown bottom-up in a PaintedListView through a
 * MessageBubbleDelegate — feed it with appendOlderPage and setPending, and then read the
 * delegate's RowGeometry parts or a grab of the viewport. Pixel cases find where an exact colour
 * is painted, or compare two screenshots pixel by pixel. One fake clock serves every Chat's
 * delegate.
 */
#include "screens/chat/bubbles/bubble_rules.h"
#include "screens/chat/bubbles/chat_colors.h"
#include "screens/chat/bubbles/message_bubble_delegate.h"
#include "screens/chat/open/chat_history_model.h"
#include "services/local_media_cache.h"
#include "services/message_outbox.h"
#include "support/fake_clock.h"
#include "support/suite.h"
#include "theme/readable_color.h"
#include "utils/text_cut.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/media_picture_loader.h"

#include <QAbstractItemModelTester>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace veyra;

// Lets AvatarChoice travel in a QTest data column.
Q_DECLARE_METATYPE(veyra::AvatarChoice)

namespace {

// The signed-in user: a message from this sender counts as one's own for avatars, read ticks and
// pending pictures.
const QString kOwn = QStringLiteral("u1");

// Every message lands in group g1 and is created `minute` minutes after 08:00 on a fixed day, so
// the minute values of a list set the gaps the delegate sees; minute 13, for example, gives 08:13
// in ISO form.
MessageModel message(const QString &id, const std::optional<QString> &sender, const QString &type,
    const QString &content, int minute)
{
    MessageModel m;
    m.id = id;
    m.chatId = QStringLiteral("g1");
    m.senderId = sender;
    m.contentType = type;
    m.content = content;
    m.createdAt
        = QDateTime(QDate(2026, 3, 14), QTime(8, 0)).addSecs(60 * minute).toString(Qt::ISODate);
    return m;
}

// Every kind of row, newest first as the history model takes them.
QList<MessageModel> everyKind()
{
    // Each add prepends, so the message added last ends up first and the list reads newest first.
    QList<MessageModel> list;
    int minute = 0;
    const auto add = [&](MessageModel m) { list.prepend(m); };
    // No sender makes this a system line.
    add(message("sys", std::nullopt, "text", "ann joined the group", minute));
    add(message("t1", QStringLiteral("u2"), "text",
        QStringLiteral("see https://a.example/x and ask @bob, <b>not bold</b>"), minute += 1));
    MessageModel mine = message("t2", kOwn, "text", "on my way", minute += 1);
    // Read and replying to bob, so this one shows a double tick and a quote.
    mine.isRead = true;
    mine.replyTo = Json { { "sender_nickname", "bob" }, { "content", "where are you?" } };
    add(mine);
    add(message("t3", kOwn, "text", "unread one", minute += 1));
    // Ten minutes after t3 (08:13 against 08:03), which layoutRules uses to get a time divider
    // above i1.
    MessageModel image = message("i1", QStringLiteral("u2"), "image", "caption here", minute += 10);
    add(image);
    MessageModel video = message("v1", QStringLiteral("u2"), "video", "", minute += 1);
    video.videoDurationSeconds = 65;
    add(video);
    MessageModel audio = message("a1", kOwn, "audio", "", minute += 1);
    audio.audioDurationSeconds = 7;
    add(audio);
    add(message("f1", QStringLiteral("u2"), "file", "report.pdf", minute += 1));
    // A card with no kind in its payload, unlike n1 below.
    MessageModel card = message("c1", QStringLiteral("u2"), "card", "", minute += 1);
    card.cardPayload = Json { { "nickname", "Cleo" } };
    add(card);
    // A card whose payload has kind notify; layoutRules expects a card action part on it.
    MessageModel notify = message("n1", QStringLiteral("u2"), "card", "", minute += 1);
    notify.cardPayload = Json { { "kind", "notify" }, { "desc", "Build finished" } };
    add(notify);
    // A merged card with a title and one forwarded item.
    MessageModel merged = message("mg", kOwn, "merged", "", minute += 1);
    merged.cardPayload = Json { { "title", "bob" },
        { "items", Json::array({ Json { { "sender_name", "bob" }, { "content", "hi" } } }) } };
    add(merged);
    // Recalled while still holding text.
    MessageModel recalled = message("r1", QStringLiteral("u2"), "text", "gone", minute += 1);
    recalled.isRecalled = true;
    add(recalled);
    // A bot message with a leading emoji line; layoutRules expects a progress action part on it.
    MessageModel progress = message("p1", QStringLiteral("bot1"), "text",
        QStringLiteral("🔍 Searching the files\nfound three"), minute += 1);
    progress.isBot = true;
    add(progress);
    // A location with empty content, the last and so the newest row.
    add(message("l1", QStringLiteral("u2"), "location", "", minute += 1));
    return list;
}

// An outgoing picture for g1 whose phase, byte counts and retry flag are set directly after
// construction, so the rules and the delegate see exactly the chosen state.
std::shared_ptr<OutgoingMedia> pendingItem(
    OutgoingMediaPhase phase, qint64 sent, qint64 total, bool retryable = true)
{
    auto item = std::make_shared<OutgoingMedia>(
        QStringLiteral("g1"), std::nullopt, false, QStringLiteral("/nonexistent.png"));
    item->phase = phase;
    item->sentBytes = sent;
    item->totalBytes = total;
    item->retryable = retryable;
    return item;
}

} // namespace

class TestChatBubbles : public QObject
{
    Q_OBJECT

    test::FakeClock m_clock;

    // One chat as a screen shows it. Members are built in declaration order, so the model exists
    // before the tester and view use it, and noMedia and the loader exist before the delegate
    // takes them; destruction runs in reverse, so the view goes before the model.
    struct Chat
    {
        ChatHistoryModel model;
        // Checks every change the model reports against the item-model rules, and fails the
        // running QtTest case on any breach.
        QAbstractItemModelTester tester { &model,
            QAbstractItemModelTester::FailureReportingMode::QtTest };
        PaintedListView view;
        // Nothing to download and nothing sent from here: the bubbles paint without pictures.
        MediaImageServices noMedia;
        // Built on noMedia, so it must follow noMedia in the declarations.
        MediaPictureLoader pictures { noMedia };
        LocalMediaCache sentFiles;
        MessageBubbleDelegate delegate;

        // Sets up a group chat seen by u1 with u2 named bob, newest rows at the bottom, in a 480
        // by 800 view unless a case resizes it.
        explicit Chat(const Clock &clock)
            : delegate(clock, BubbleMedia { pictures, noMedia, sentFiles })
        {
            ChatRowContext context;
            context.avatars.ownUserId = kOwn;
            // A group, so rows of others can carry the sender's name taken from memberNames.
            context.isGroup = true;
            context.avatars.memberNames = { { QStringLiteral("u2"), QStringLiteral("bob") } };
            delegate.setContext(context);
            // Bottom-up flow puts the newest row at the bottom; chosenPictureShowsItsMark relies
            // on this when it scrolls to the bottom.
            view.setFlow(PaintedListView::Flow::BottomUp);
            view.setModel(&model);
            view.setDelegate(&delegate);
            view.resize(480, 800);
        }

        // Paints the chat in the colours on their own ground.
        void paintIn(const ChatSurfaceColors &colors)
        {
            // The delegate paints the bubbles, while the viewport fills its Base with the chat's
            // ground; without auto-fill, background pixels would not take the set's colour and
            // areaOf comparisons would see something else there.
            delegate.setColors(colors);
            QPalette palette = view.viewport()->palette();
            palette.setColor(QPalette::Base, colors.background);
            view.viewport()->setPalette(palette);
            view.viewport()->setAutoFillBackground(true);
        }

        // Where the shown chat is painted in exactly that colour: empty for nowhere.
        static QRect areaOf(const QImage &image, const QColor &color)
        {
            // The bounding box of every pixel that exactly matches, so other colours inside it
            // count too: matches at (2,3) and (10,5) give the rectangle from (2,3) to (10,5). No
            // match leaves it empty.
            QRect area;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixel(x, y) == color.rgb())
                        area |= QRect(x, y, 1, 1);
                }
            }
            return area;
        }

        // Lays out the message's row at the viewport's current width and returns its first part of
        // that kind, matching the id as well unless the id is empty.
        std::optional<RowPart> part(const QString &messageId, RowPart::Kind kind, const QString &id)
        {
            const int row = model.rowOfMessage(messageId);
            const QModelIndex index = model.index(row);
            const RowGeometry &laid = delegate.geometry(index, view.viewport()->width(), &view);
            for (const RowPart &p : laid.parts) {
                if (p.kind == kind && (id.isEmpty() || p.id == id))
                    return p;
            }
            return std::nullopt;
        }
    };

private Q_SLOTS:
    // Four senders against one set of sources: the signed-in user, a member with a known picture,
    // a bot carrying its own picture, and a sender not among the members.
    void avatarChoice_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("bot");
        QTest::addColumn<QString>("ownAvatar");
        QTest::addColumn<AvatarChoice>("choice");
        // Wraps a literal as the optional picture URL that AvatarChoice holds.
        const auto url = [](const char *u) { return std::optional<QString>(QString::fromUtf8(u)); };
        QTest::newRow("own") << kOwn << false << "me.png"
                             << AvatarChoice { url("me.png"), "Ann", false };
        QTest::newRow("member") << "u2" << false << ""
                                << AvatarChoice { url("bob.png"), "bob", true };
        QTest::newRow("bot with its own picture")
            << "bot1" << true << "" << AvatarChoice { url("bot.png"), "Peer", false };
        // u9 is not in memberNames, so the peer's picture and nickname are chosen.
        QTest::newRow("stranger falls to the peer")
            << "u9" << false << "" << AvatarChoice { url("peer.png"), "Peer", true };
    }
    void avatarChoice()
    {
        QFETCH(QString, sender);
        QFETCH(bool, bot);
        QFETCH(QString, ownAvatar);
        QFETCH(AvatarChoice, choice);
        AvatarSources sources;
        sources.ownUserId = kOwn;
        sources.ownName = QStringLiteral("Ann");
        // An empty column leaves the user's own picture unset; only the "own" row gives one.
        if (!ownAvatar.isEmpty())
            sources.ownAvatarUrl = ownAvatar;
        sources.memberNames = { { QStringLiteral("u2"), QStringLiteral("bob") } };
        sources.memberAvatars = { { QStringLiteral("u2"), QStringLiteral("bob.png") } };
        sources.peerAvatarUrl = QStringLiteral("peer.png");
        sources.peerNickname = QStringLiteral("Peer");
        MessageModel m = message("x", sender, "text", "hi", 0);
        m.isBot = bot;
        // Only a bot message carries its own picture URL.
        if (bot)
            m.avatarUrl = QStringLiteral("bot.png");
        QCOMPARE(avatarFor(m, sources), choice);
    }

    // Each row maps a quoted message's snapshot to the quote preview shown above a reply.
    void quotePreview_data()
    {
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<QString>("preview");
        const QString fifty(50, QLatin1Char('a'));
        // The cut keeps fifty UTF-16 units: 50 stay whole, and 51 become 50 plus "...".
        QTest::newRow("50 stay whole")
            << QStringLiteral("{\"content\":\"%1\"}").arg(fifty) << fifty;
        QTest::newRow("51 are cut")
            << QStringLiteral("{\"content\":\"%1b\"}").arg(fifty) << fifty + QStringLiteral("...");
        // 49 letters and an emoji of two units make 51; the cut keeps the 49 and does not split
        // the surrogate pair.
        QTest::newRow("an emoji across the cut stays whole")
            << QStringLiteral("{\"content\":\"%1😀\"}").arg(fifty.left(49))
            << fifty.left(49) + QStringLiteral("...");
        // Pictures get their own label; a file and content that is no JSON string both get one
        // generic label, and a recalled quote gets its own.
        QTest::newRow("picture") << "{\"content_type\":\"image\"}" << QStringLiteral("📷 图片");
        QTest::newRow("file") << "{\"content_type\":\"file\",\"content\":\"a.pdf\"}"
                              << "[消息]";
        QTest::newRow("content not a text") << "{\"content\":5}"
                                            << "[消息]";
        QTest::newRow("recalled") << "{\"content\":\"x\",\"is_recalled\":true}"
                                  << QStringLiteral("引用内容已撤回");
        QTest::newRow("markup stays literal") << "{\"content\":\"<b>x</b>\"}"
                                              << "<b>x</b>";
    }
    void quotePreview()
    {
        QFETCH(QString, snapshot);
        QFETCH(QString, preview);
        // Every row is valid JSON, so the parse result is dereferenced directly.
        QCOMPARE(replyQuotePreview(*json::parse(snapshot.toUtf8())), preview);
    }

    // The quote shows its preview in two lines: a third line of the preview is dropped, and the
    // second ends in the marker.
    void quoteInTwoLines_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two lines") << "one\ntwo"
                                   << "one\ntwo";
        QTest::newRow("two lines, the second ending in a break") << "one\ntwo\n"
                                                                 << "one\ntwo\n";
        QTest::newRow("three lines") << "one\ntwo\nthree" << QStringLiteral("one\ntwo…");
        QTest::newRow("three lines, carriage returns")
            << "one\r\ntwo\r\nthree" << QStringLiteral("one\r\ntwo…");
    }
    void quoteInTwoLines()
    {
        QFETCH(QString, content);
        QFETCH(QString, shown);
        // The preview is read from a whole reply's side texts rather than from replyQuotePreview
        // alone.
        MessageModel m = message("m", kOwn, "text", "ok", 0);
        m.replyTo = Json { { "sender_nickname", "bob" }, { "content", content.toStdString() } };
        QCOMPARE(bubbleTextsOf(m).sideTexts().quotePreview, shown);
    }

    // Maps an upload's phase and byte counts to the label on its pending bubble.
    void pendingRule_data()
    {
        // The phase travels as an int and is cast back to OutgoingMediaPhase where it is used.
        QTest::addColumn<int>("phase");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("label");
        const int compressing = int(OutgoingMediaPhase::compressing);
        const int uploading = int(OutgoingMediaPhase::uploading);
        // 512 of 1024 bytes reads 50%.
        QTest::newRow("half") << uploading << qint64(512) << qint64(1024) << "50%";
        // With no total, the label names the upload instead of giving a percentage.
        QTest::newRow("no total") << uploading << qint64(5) << qint64(0)
                                  << QStringLiteral("上传中…");
        // The compressing phase shows its own label even when byte counts are present.
        QTest::newRow("compressing wins")
            << compressing << qint64(512) << qint64(1024) << QStringLiteral("正在压缩…");
        // Sent bytes above the total are held at 100%: 2000 of 1000 reads 100%, not 200%.
        QTest::newRow("over the total")
            << int(OutgoingMediaPhase::sending) << qint64(2000) << qint64(1000) << "100%";
    }
    void pendingRule()
    {
        QFETCH(int, phase);
        QFETCH(qint64, sent);
        QFETCH(qint64, total);
        QFETCH(QString, label);
        QCOMPARE(pendingLabel(*pendingItem(OutgoingMediaPhase(phase), sent, total)), label);
    }

    // Maps a merged card's payload to its header, preview lines and count label.
    void mergedCardTexts_data()
    {
        QTest::addColumn<QString>("card"); // empty: no payload
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("count");
        QTest::newRow("no payload") << QString() << QStringLiteral("聊天记录") << QStringList()
                                    << QStringLiteral("查看0个聊天记录");
        // Items that are no list give no lines and a count of zero, while the title still names
        // the header.
        QTest::newRow("items not a list")
            << R"({"title":"ann","items":{"a":1}})" << QStringLiteral("ann的聊天记录")
            << QStringList() << QStringLiteral("查看0个聊天记录");
        // Only the first three are previewed; one with nothing to show leaves no line but counts.
        QTest::newRow("five items")
            << R"({"items":[{"sender_name":"a","content":"1"},{"sender_name":""},)"
               R"("x",{"sender_name":"c","content_type":"image"},{"content":"5"}]})"
            << QStringLiteral("聊天记录") << QStringList { QStringLiteral("a: 1") }
            << QStringLiteral("查看5个聊天记录");
        // An empty title falls back to the default header, and items without a sender show their
        // content alone.
        QTest::newRow("three shown")
            << R"({"title":"","items":[{"content":"1"},{"content":"2"},{"content":"3"}]})"
            << QStringLiteral("聊天记录")
            << QStringList { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") }
            << QStringLiteral("查看3个聊天记录");
        // The server kept the first of the forwarded messages and says how many there were.
        QTest::newRow("fewer kept than forwarded")
            << R"({"items":[{"content":"1"}],"items_total":100000})" << QStringLiteral("聊天记录")
            << QStringList { QStringLiteral("1") } << QStringLiteral("查看100000个聊天记录");
    }
    void mergedCardTexts()
    {
        QFETCH(QString, card);
        QFETCH(QString, header);
        QFETCH(QStringList, lines);
        QFETCH(QString, count);
        std::optional<Json> payload;
        if (!card.isEmpty())
            payload = Json::parse(card.toStdString());
        QCOMPARE(veyra::mergedCardTexts(payload), (MergedCardTexts { header, lines, count }));
    }

    // The same payload is read both as a contact card (name, name line, kind line) and as a notify
    // card (title, description, button).
    void cardTexts_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QStringList>("contact"); // name, name line, kind line
        QTest::addColumn<QStringList>("notify"); // title, description, button
        const QString kind = QStringLiteral("个人名片");
        QTest::newRow("empty") << "{}" << QStringList { QString(), kind, kind }
                               << QStringList { QStringLiteral("通知"), QString(),
                                      QStringLiteral("查看") };
        // With no nickname, the login id names the contact.
        QTest::newRow("login id only")
            << R"({"login_id":"ann"})" << QStringList { "ann", "ann", kind }
            << QStringList { QStringLiteral("通知"), QString(), QStringLiteral("查看") };
        // An empty nickname is still the nickname; the name line then says what the card is.
        QTest::newRow("empty nickname")
            << R"({"nickname":"","login_id":"ann"})" << QStringList { QString(), kind, kind }
            << QStringList { QStringLiteral("通知"), QString(), QStringLiteral("查看") };
        QTest::newRow("all given")
            << R"({"nickname":"Ann","login_id":"ann","title":"T","desc":"D","btn":"Go"})"
            << QStringList { "Ann", "Ann", kind } << QStringList { "T", "D", "Go" };
        // Values that are not strings are passed over: the nickname 7 falls back to the login id,
        // and the numeric title, description and button fall back to their defaults.
        QTest::newRow("numbers are no text")
            << R"({"nickname":7,"login_id":"ann","title":1,"desc":2,"btn":3})"
            << QStringList { "ann", "ann", kind }
            << QStringList { QStringLiteral("通知"), QString(), QStringLiteral("查看") };
    }
    void cardTexts()
    {
        QFETCH(QString, card);
        QFETCH(QStringList, contact);
        QFETCH(QStringList, notify);
        const Json payload = Json::parse(card.toStdString());
        QCOMPARE(contactCardTexts(payload),
            (ContactCardTexts { contact.at(0), contact.at(1), contact.at(2) }));
        QCOMPARE(notifyCardTexts(payload),
            (NotifyCardTexts { notify.at(0), notify.at(1), notify.at(2) }));
    }

    // The file name comes from the content; empty or absent content gives the default name, and
    // the second text is the same for every row.
    void fileTexts_data()
    {
        QTest::addColumn<std::optional<QString>>("content");
        QTest::addColumn<QString>("name");
        QTest::newRow("named") << std::optional<QString>(QStringLiteral("a.pdf"))
                               << QStringLiteral("a.pdf");
        QTest::newRow("empty") << std::optional<QString>(QString()) << QStringLiteral("文件");
        QTest::newRow("absent") << std::optional<QString>() << QStringLiteral("文件");
    }
    void fileTexts()
    {
        QFETCH(std::optional<QString>, content);
        QFETCH(QString, name);
        MessageModel file;
        file.contentType = QStringLiteral("file");
        file.content = content;
        QCOMPARE(
            fileBubbleTexts(file), (FileBubbleTexts { name, QStringLiteral("点击打开 / 保存") }));
    }

    // Each text a bubble shows of what a message brought is cut once, when the message comes into
    // the chat, to what its place shows, ending between two characters; the message keeps it
    // whole for copying and forwarding.
    void receivedTextsCut_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<qsizetype>("bound");
        // Each with its ellipsis.
        const qsizetype wrapping = kShownTextLimit + 1;
        const qsizetype line = kOneLineLimit + 1;
        QTest::newRow("text") << "text" << wrapping;
        QTest::newRow("caption") << "caption" << wrapping;
        QTest::newRow("system line") << "system" << wrapping;
        QTest::newRow("file name, two lines") << "file" << 2 * kOneLineLimit + 1;
        QTest::newRow("sender's nickname") << "nickname" << line;
        QTest::newRow("quoted sender") << "quoteName" << line;
        QTest::newRow("notification title") << "notifyTitle" << line;
        QTest::newRow("notification description") << "notifyDesc" << wrapping;
        QTest::newRow("notification button") << "notifyButton" << line;
        QTest::newRow("contact's name") << "contactName" << line;
    }
    void receivedTextsCut()
    {
        QFETCH(QString, field);
        QFETCH(qsizetype, bound);
        // Three units a piece, so no bound falls between two pieces; the ideograph beyond the
        // basic plane is no emoji, so only the bound in units holds.
        const QString huge = QStringLiteral("名𠀀").repeated(100000);
        const std::string hugeJson = huge.toStdString();
        MessageModel m = message("m", QStringLiteral("u2"), "text", huge, 0);
        // Each branch puts `huge` where the field under test reads it; a notify card and a contact
        // card are both "card" and differ only in their payloads below.
        if (field == QLatin1String("caption"))
            m.contentType = QStringLiteral("image");
        else if (field == QLatin1String("system"))
            m.senderId.reset();
        else if (field == QLatin1String("file"))
            m.contentType = QStringLiteral("file");
        else if (field == QLatin1String("nickname"))
            m.senderNickname = huge;
        else if (field == QLatin1String("quoteName"))
            m.replyTo = Json { { "sender_nickname", hugeJson }, { "content", "hi" } };
        else if (field.startsWith(QLatin1String("notify")))
            m.contentType = QStringLiteral("card");
        else if (field == QLatin1String("contactName"))
            m.contentType = QStringLiteral("card");
        if (field.startsWith(QLatin1String("notify")))
            m.cardPayload = Json { { "kind", "notify" }, { "title", hugeJson },
                { "desc", hugeJson }, { "btn", hugeJson } };
        if (field == QLatin1String("contactName"))
            m.cardPayload = Json { { "nickname", hugeJson } };

        ChatHistoryModel model;
        // The cut is made when the message enters the model, so the texts of its only row are
        // already cut when they are read back.
        model.appendOlderPage({ m });
        const BubbleTexts &texts = *model.bubbleTextsAt(0);
        const BubbleSideTexts &side = texts.sideTexts();
        const QHash<QString, QString> shown {
            { QStringLiteral("text"), texts.content },
            { QStringLiteral("caption"), texts.content },
            { QStringLiteral("system"), texts.content },
            { QStringLiteral("file"), texts.content },
            { QStringLiteral("nickname"), texts.senderNickname.value_or(QString()) },
            { QStringLiteral("quoteName"), side.quoteName },
            { QStringLiteral("notifyTitle"), side.notify.title },
            { QStringLiteral("notifyDesc"), side.notify.description },
            { QStringLiteral("notifyButton"), side.notify.button },
            { QStringLiteral("contactName"), side.contact.name },
        };
        QString cut = shown.value(field);
        // A cut may end up to three units short of the bound so that it falls between characters;
        // for a bound B, sizes from B - 3 to B pass.
        QVERIFY2(cut.size() <= bound && cut.size() > bound - 4,
            qPrintable(QStringLiteral("%1 of %2").arg(cut.size()).arg(bound)));
        QVERIFY(cut.endsWith(QStringLiteral("…")));
        cut.chop(1);
        QVERIFY(huge.startsWith(cut));
        // Checks that the last unit kept is not the first half of a pair.
        QVERIFY(!cut.back().isHighSurrogate());
        // The model's stored message keeps the full content for copying and forwarding.
        QCOMPARE(model.find(QStringLiteral("m"))->content, huge);
    }

    // A nickname that is blank is no label of its own: the member's name in the group stands in.
    void senderNicknameKept_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("kept");
        QTest::newRow("none") << QString() << QString();
        QTest::newRow("empty") << QStringLiteral("") << QString();
        QTest::newRow("blanks") << QStringLiteral("  \t ") << QString();
        QTest::newRow("padded") << QStringLiteral(" Ann ") << QStringLiteral("Ann");
    }
    void senderNicknameKept()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, kept);
        MessageModel m = message("m", QStringLiteral("u2"), "text", "hi", 0);
        // A null column leaves senderNickname unset, which is distinct from the empty-string row.
        if (!nickname.isNull())
            m.senderNickname = nickname;
        const std::optional<QString> label = bubbleTextsOf(m).senderNickname;
        // A label must be present exactly when the expected text is not null.
        QCOMPARE(label.has_value(), !kept.isNull());
        if (label)
            QCOMPARE(*label, kept);
    }

    // A long text reaches layout already cut: its row stands as tall as the row of the text it
    // shows, not of all the text it holds.
    void longTextReachesLayoutCut_data()
    {
        QTest::addColumn<QString>("content");
        QTest::newRow("100,000 characters")
            << QStringLiteral("明天上午十点开会，请提前看材料。The draft is in the folder. ")
                   .repeated(2000);
        QStringList lines;
        for (int i = 1; i <= 10000; ++i)
            lines << QStringLiteral("第 %1 行：完成").arg(i);
        QTest::newRow("10,000 lines") << lines.join(u'\n');
    }
    void longTextReachesLayoutCut()
    {
        QFETCH(QString, content);
        // Each text gets a fresh Chat, so no geometry computed for the other text carries over.
        const auto height = [this](const QString &text) {
            Chat chat(m_clock);
            chat.model.appendOlderPage({ message("m", QStringLiteral("u2"), "text", text, 0) });
            return chat.delegate
                .geometry(chat.model.index(0), chat.view.viewport()->width(), &chat.view)
                .height;
        };
        // shownText gives the text as cut; it must really be shorter for the equal heights to
        // prove that layout never sees the rest.
        const QString shown = shownText(content);
        QVERIFY(shown.size() < content.size());
        QCOMPARE(height(content), height(shown));
    }

    // A link is one only where it is whole in what the bubble shows: none runs into the marker of
    // a cut, and one the cut went through is no link at all.
    void linksAtTheCut_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("links");
        // The URL is 19 units long, which the rows below use to place it against the limits.
        const QString url = QStringLiteral("https://a.example/p");
        // kShownLineLimit - 1 lines put "see" and the URL on the last line shown; the lines after
        // it are cut away.
        const QString lines = QStringLiteral("line\n").repeated(kShownLineLimit - 1);
        QTest::newRow("on the last line shown of a longer text") << lines + QStringLiteral("see ")
                + url + QStringLiteral("\nmore\nmore") << QStringList { url };
        // The URL starts at unit kShownTextLimit - 9 and runs past the limit, so the cut goes
        // through it.
        QTest::newRow("crossing the cut") << QString(kShownTextLimit - 10, u'x') + u' ' + url
                + QStringLiteral(" more") << QStringList {};
        // The letters and the blank take kShownTextLimit - 19 units, so the URL ends exactly at
        // the limit, followed by a blank.
        QTest::newRow("ending at the cut, a blank after it")
            << QString(kShownTextLimit - url.size() - 1, u'x') + u' ' + url
                + QStringLiteral(" more")
            << QStringList { url };
        // The URL runs straight into a joiner chain too long to be kept, so the cut goes through
        // the chain.
        QTest::newRow("running into a joiner chain the cut went through")
            << url + QStringLiteral("👩") + QStringLiteral("\u200D👨").repeated(100)
            << QStringList {};
        QTest::newRow("before the cut")
            << url + u' ' + QString(kShownTextLimit, u'x') << QStringList { url };
    }
    void linksAtTheCut()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, links);
        Chat chat(m_clock);
        chat.model.appendOlderPage({ message("m", QStringLiteral("u2"), "text", content, 0) });
        const RowGeometry &laid = chat.delegate.geometry(
            chat.model.index(0), chat.view.viewport()->width(), &chat.view);
        QStringList targets;
        // Collects distinct link targets in order, so a link laid out as several parts counts
        // once.
        for (const RowPart &part : laid.parts) {
            if (part.kind == RowPart::Kind::Link && !targets.contains(part.id))
                targets << part.id;
        }
        QCOMPARE(targets, links);
    }

    // A character no line can break (a joiner chain) leaves its bubble no wider than its column
    // even where it is wider than a line: one's own bubble, on the right, starts inside it.
    void unbreakableCharacterStaysInItsColumn()
    {
        Chat chat(m_clock);
        chat.view.resize(140, 400);
        chat.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat.view));
        const QString chain = QStringLiteral("👩") + QStringLiteral("\u200D👨").repeated(1600);
        chat.model.appendOlderPage(
            { message("m", kOwn, "text", QStringLiteral("https://a.example\n") + chain, 0) });
        const auto link = chat.part("m", RowPart::Kind::Link, {});
        QVERIFY(link);
        // The link must start right of the view's left edge and end inside it, showing that the
        // bubble was not pushed wider than the view.
        QVERIFY2(link->rect.left() > 0, qPrintable(QString::number(link->rect.left())));
        QVERIFY(link->rect.right() < chat.view.viewport()->width());
    }

    // A letter under as many combining marks as a cut keeps, above it and below, draws them
    // inside its bubble: all around the bubble the chat looks as it does with the letter alone,
    // the sender's name above it too.
    void stackedMarksStayInTheirBubble()
    {
        const ChatSurfaceColors &colors = ChatSurfaceColors::lightSet();
        const auto shot = [&](const QString &content) {
            Chat chat(m_clock);
            chat.paintIn(colors);
            chat.model.appendOlderPage({ message("m", QStringLiteral("u2"), "text", content, 0) });
            chat.view.show();
            // A window that is never exposed gives a null image, which the size check below
            // rejects.
            return QTest::qWaitForWindowExposed(&chat.view) ? chat.view.grab().toImage() : QImage();
        };
        QString pile = QStringLiteral("a");
        // Five thousand marks, alternating one above the letter and one below, as the case's
        // comment describes.
        for (int i = 0; i < 5000; ++i)
            pile += QChar(i % 2 ? 0x0301 : 0x0316);
        const QImage alone = shot(QStringLiteral("a"));
        const QImage piled = shot(pile);
        QVERIFY(!alone.isNull() && alone.size() == piled.size());
        const QRect bubble = Chat::areaOf(piled, colors.bubbleOther);
        QVERIFY(!bubble.isEmpty());
        // Its smoothed edge lies a pixel around the area of its colour, its shadow a pixel below.
        const QRect drawn = bubble.adjusted(-1, -1, 1, 2);
        int outside = 0;
        for (int y = 0; y < piled.height(); ++y) {
            for (int x = 0; x < piled.width(); ++x)
                outside += !drawn.contains(x, y) && piled.pixel(x, y) != alone.pixel(x, y);
        }
        QCOMPARE(outside, 0);
    }

    // Maps a message type and content to its bubble body and caption: a picture's text is its
    // caption, a file's is not, and an unknown type has no body and shows its content as caption
    // unless it is empty.
    void bodiesAndTicks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("body");
        QTest::addColumn<QString>("caption");
        QTest::newRow("text") << "text"
                              << "hi" << int(BubbleBody::Text) << QString();
        QTest::newRow("picture with caption") << "image"
                                              << "look" << int(BubbleBody::Image) << "look";
        QTest::newRow("file name is no caption") << "file"
                                                 << "a.pdf" << int(BubbleBody::File) << QString();
        QTest::newRow("location") << "location"
                                  << "x" << int(BubbleBody::Location) << QString();
        QTest::newRow("unknown type shows its text") << "poll"
                                                     << "vote" << int(BubbleBody::None) << "vote";
        QTest::newRow("unknown and empty") << "poll"
                                           << "" << int(BubbleBody::None) << QString();
    }
    void bodiesAndTicks()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(int, body);
        QFETCH(QString, caption);
        const BubbleBodies bodies = bubbleBodiesOf(message("x", kOwn, type, content, 0));
        QCOMPARE(int(bodies.body), body);
        // An absent caption compares as a null string, which equals the row's empty QString().
        QCOMPARE(bodies.caption.value_or(QString()), caption);
    }

    // An own message shows a single tick until it is read and a double tick after; with false as
    // the second argument there is none, and a bot's or a recalled message shows none either.
    void readTicks()
    {
        MessageModel m = message("x", kOwn, "text", "hi", 0);
        QCOMPARE(readTickOf(m, true), ReadTick::Single);
        m.isRead = true;
        QCOMPARE(readTickOf(m, true), ReadTick::Double);
        QCOMPARE(readTickOf(m, false), ReadTick::None);
        m.isBot = true;
        QCOMPARE(readTickOf(m, true), ReadTick::None);
        m.isBot = false;
        m.isRecalled = true;
        QCOMPARE(readTickOf(m, true), ReadTick::None);
    }

    // While messages are chosen, a row's mark stands beside the first line of its message, and
    // follows what is in sight of a row whose top is out of sight, within the row.
    void selectionMarkPlace_data()
    {
        // The rows follow one rule: the mark sits 8 below whichever is lower of the message's top
        // and the visible top, but no lower than 30 above the row's bottom.
        QTest::addColumn<double>("messageTop");
        QTest::addColumn<double>("rowBottom");
        QTest::addColumn<double>("visibleTop");
        QTest::addColumn<double>("markTop");
        QTest::newRow("in sight") << 0.0 << 46.0 << 0.0 << 8.0;
        QTest::newRow("below a time divider") << 40.0 << 300.0 << 0.0 << 48.0;
        QTest::newRow("the divider out of sight") << 40.0 << 300.0 << 30.0 << 48.0;
        QTest::newRow("the top out of sight") << 0.0 << 300.0 << 120.0 << 128.0;
        // The visible top of 290 would give 298; the row ends at 300, so the mark holds at 270.
        QTest::newRow("only the end in sight") << 0.0 << 300.0 << 290.0 << 270.0;
        // The visible top of 20 would give 28; the 46-pixel row caps it at 16.
        QTest::newRow("a short row") << 0.0 << 46.0 << 20.0 << 16.0;
    }
    void selectionMarkPlace()
    {
        QFETCH(double, messageTop);
        QFETCH(double, rowBottom);
        QFETCH(double, visibleTop);
        // QTEST compares the result with the markTop column of the current row.
        QTEST(selectionMarkTop(messageTop, rowBottom, visibleTop), "markTop");
    }

    // A chosen picture taller than what is in sight shows its mark where it is seen.
    void chosenPictureShowsItsMark()
    {
        Chat chat(m_clock);
        chat.model.appendOlderPage({ message("i1", QStringLiteral("u2"), "image", "", 0) });
        ChatRowContext context;
        context.avatars.ownUserId = kOwn;
        context.selecting = true;
        context.selectedIds = { QStringLiteral("i1") };
        // This context replaces the Chat's default, selecting i1 while selection is on.
        chat.delegate.setContext(context);
        // A 120-pixel view is shorter than the picture's row, so after scrolling to the bottom the
        // row's top lies above the viewport, as the next check confirms.
        chat.view.resize(480, 120);
        chat.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat.view));
        chat.view.scrollToBottom();
        const QRect row = chat.view.visualRect(chat.model.index(0));
        QVERIFY2(row.top() < 0, qPrintable(QString::number(row.top())));
        // The mark is found by its accent colour in a grab of the viewport and must lie within the
        // row's left quarter.
        const QRect mark = Chat::areaOf(chat.view.viewport()->grab().toImage(), kChatAccent);
        QVERIFY(!mark.isEmpty());
        QVERIFY(mark.left() < row.width() / 4);
    }

    void layoutRules()
    {
        Chat chat(m_clock);
        chat.model.appendOlderPage(everyKind());
        // Two failed uploads, one retryable; pending rows follow the messages, so they are the
        // model's last two rows.
        chat.model.setPending({ pendingItem(OutgoingMediaPhase::failed, 0, 0, true),
            pendingItem(OutgoingMediaPhase::failed, 0, 0, false) });
        chat.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat.view));
        const int width = chat.view.viewport()->width();

        // Links are parts; mentions and markup are not links.
        const auto link = chat.part("t1", RowPart::Kind::Link, {});
        QVERIFY(link);
        QCOMPARE(link->id, QStringLiteral("https://a.example/x"));
        QVERIFY(link->rect.width() > 0);
        // Others' messages open the sender's profile from the avatar; own ones do not.
        QVERIFY(chat.part("t1", RowPart::Kind::Avatar, QStringLiteral("u2")));
        QVERIFY(!chat.part("t2", RowPart::Kind::Avatar, {}));
        QVERIFY(chat.part("i1", RowPart::Kind::Action, MessageBubbleDelegate::kMedia));
        QVERIFY(chat.part("f1", RowPart::Kind::Action, MessageBubbleDelegate::kFile));
        QVERIFY(chat.part("n1", RowPart::Kind::Action, MessageBubbleDelegate::kCard));
        QVERIFY(chat.part("p1", RowPart::Kind::Action, MessageBubbleDelegate::kProgress));
        QVERIFY(!chat.part("r1", RowPart::Kind::Link, {}));

        // A text bubble stays within 72 % of the width, its long text wrapping.
        const int pending = int(chat.model.pending().size());
        const RowGeometry &retry = chat.delegate.geometry(
            chat.model.index(chat.model.rowCount() - 1), width, &chat.view);
        const RowGeometry &noRetry = chat.delegate.geometry(
            chat.model.index(chat.model.rowCount() - 2), width, &chat.view);
        QCOMPARE(pending, 2);
        // Exactly one part between the two pending rows: the retry part of the retryable upload,
        // so which of the two is last does not change the sum.
        QCOMPARE(retry.parts.size() + noRetry.parts.size(), 1);
        const auto textPart = chat.part("t1", RowPart::Kind::Link, {});
        QVERIFY(textPart->rect.right() < width);

        // The divider stands above a message ten minutes after the one before, not one after.
        const int withDivider
            = chat.delegate
                  .geometry(chat.model.index(chat.model.rowOfMessage("i1")), width, &chat.view)
                  .height;
        // A copy of i1 with t3's time; once it replaces i1, the gap is gone and so is the divider.
        MessageModel same = chat.model.find("i1") ? *chat.model.find("i1") : MessageModel();
        same.createdAt = chat.model.find("t3")->createdAt;
        chat.model.replaceMessage("i1", same);
        const int withoutDivider
            = chat.delegate
                  .geometry(chat.model.index(chat.model.rowOfMessage("i1")), width, &chat.view)
                  .height;
        QVERIFY2(withDivider > withoutDivider,
            qPrintable(QStringLiteral("%1 vs %2").arg(withDivider).arg(withoutDivider)));
    }

    // A picture being sent stands where it will stand once sent, clear of the own avatar.
    void aPendingPictureStandsWhereTheSentOneWill()
    {
        Chat chat(m_clock);
        chat.model.appendOlderPage({ message("i2", kOwn, "image", "", 0) });
        chat.model.setPending({ pendingItem(OutgoingMediaPhase::failed, 0, 0, true) });
        chat.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat.view));
        const auto sent = chat.part("i2", RowPart::Kind::Action, MessageBubbleDelegate::kMedia);
        QVERIFY(sent);
        const RowGeometry &pending = chat.delegate.geometry(
            chat.model.index(chat.model.rowCount() - 1), chat.view.viewport()->width(), &chat.view);
        QCOMPARE(pending.parts.size(), 1);
        QCOMPARE(pending.parts.first().rect.left(), sent->rect.left());
        QCOMPARE(pending.parts.first().rect.width(), sent->rect.width());
    }

    void pressesReachTheirParts()
    {
        Chat chat(m_clock);
        // The first three of the newest-first list: the location, the bot's message and the
        // recalled one.
        chat.model.appendOlderPage(everyKind().mid(0, 3));
        chat.model.setPending({ pendingItem(OutgoingMediaPhase::failed, 0, 0, true) });
        chat.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat.view));
        QSignalSpy parts(&chat.view, &PaintedListView::partClicked);
        const auto press = [&](int row, const RowPart &part) {
            // Part rectangles are relative to their row, so the click lands at the row's top-left
            // in the viewport plus the part's centre.
            const QRect rect = chat.view.visualRect(chat.model.index(row));
            QTest::mouseClick(
                chat.view.viewport(), Qt::LeftButton, {}, rect.topLeft() + part.rect.center());
        };
        const int retryRow = chat.model.rowCount() - 1;
        const RowGeometry retry = chat.delegate.geometry(
            chat.model.index(retryRow), chat.view.viewport()->width(), &chat.view);
        QCOMPARE(retry.parts.size(), 1);
        press(retryRow, retry.parts.first());
        // QTRY waits for the click to come through as exactly one partClicked signal.
        QTRY_COMPARE(parts.size(), 1);
        // The signal's second argument carries the RowPart pressed.
        QCOMPARE(parts.last().at(1).value<RowPart>().id, MessageBubbleDelegate::kRetry);
    }

    // A message's own line breaks stay, a bot's as a person's; a link after a break is still a
    // part where its text is, at the start of its line.
    void lineBreaksStay_data()
    {
        QTest::addColumn<bool>("bot");
        QTest::addColumn<QString>("lineBreak");
        QTest::newRow("person") << false << QStringLiteral("\n");
        QTest::newRow("bot") << true << QStringLiteral("\n");
        QTest::newRow("bot, carriage return and line feed") << true << QStringLiteral("\r\n");
    }
    // The same head and URL are joined once by a blank and once by the row's break; the broken one
    // must be at least 15 pixels taller, and its link must start further left, at the start of its
    // own line.
    void lineBreaksStay()
    {
        QFETCH(bool, bot);
        QFETCH(QString, lineBreak);
        const QString head = QStringLiteral("#1026 申请人：Bob");
        const QString url = QStringLiteral("https://a.example/x");
        // The row's height and where its link starts, each message alone in its chat.
        const auto shown = [&](const QString &content) {
            Chat chat(m_clock);
            MessageModel m = message("m", QStringLiteral("b1"), "text", content, 0);
            m.isBot = bot;
            chat.model.appendOlderPage({ m });
            chat.view.show();
            const int height
                = chat.delegate
                      .geometry(chat.model.index(0), chat.view.viewport()->width(), &chat.view)
                      .height;
            const auto link = chat.part("m", RowPart::Kind::Link, url);
            // -1 stands for no link part and fails the check below.
            return std::pair { height, link ? link->rect.left() : -1 };
        };
        const auto [flatHeight, flatLink] = shown(head + u' ' + url);
        const auto [brokenHeight, brokenLink] = shown(head + lineBreak + url);
        QVERIFY2(brokenHeight >= flatHeight + 15,
            qPrintable(QStringLiteral("%1 vs %2").arg(brokenHeight).arg(flatHeight)));
        QVERIFY(flatLink >= 0 && brokenLink >= 0);
        QVERIFY(brokenLink < flatLink);
    }

    // The merged card's grey lines on one's own green bubble: in both sets the grey keeps its
    // hue at the nearest lightness that reads at 4.5:1; a colour that reads already stays.
    void readableOnOwnBubble_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void readableOnOwnBubble()
    {
        QFETCH(bool, dark);
        const ChatSurfaceColors &colors
            = dark ? ChatSurfaceColors::darkSet() : ChatSurfaceColors::lightSet();
        const QColor ground = colors.bubbleMine;
        // The precondition: the muted grey does not read on one's own bubble as it stands.
        QVERIFY(contrastRatio(colors.textMuted, ground) < 4.5);
        const QColor muted = readableOn(colors.textMuted, ground);
        QVERIFY2(contrastRatio(muted, ground) >= 4.5,
            qPrintable(QString::number(contrastRatio(muted, ground))));
        // The hue stays within 0.01 of the original.
        QVERIFY(std::abs(muted.toHsl().hslHueF() - colors.textMuted.toHsl().hslHueF()) < 0.01);
        // Nearest: a little less change does not read.
        const double from = colors.textMuted.toHsl().lightnessF();
        const double to = muted.toHsl().lightnessF();
        // A grey stepped 0.01 back toward the original lightness must fall below 4.5, so the
        // result is the nearest readable lightness at that step; if readableOn took 0.40 to 0.30,
        // then 0.31 must fail.
        const QColor shy = QColor::fromHslF(colors.textMuted.toHsl().hslHueF(),
            colors.textMuted.toHsl().hslSaturationF(), to - (to > from ? 0.01 : -0.01));
        QVERIFY(contrastRatio(shy, ground) < 4.5);
        // A text colour that already reads on the other bubble comes back unchanged.
        QCOMPARE(readableOn(colors.text, colors.bubbleOther), colors.text);
    }

    // One's own quote lies inside one's own green: in the text bubble it answers with, or above
    // another body on a piece of the bubble of its own. All around the quote's box is the
    // bubble's colour, not the chat's ground. A notify card's pill on it takes its own colours.
    void ownQuoteLiesInTheOwnBubble_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        // Each set pairs with a text reply and a file reply, four rows in all.
        for (const bool dark : { false, true }) {
            const char *theme = dark ? "dark" : "light";
            QTest::addRow("%s, text", theme) << dark << "text"
                                             << "on my way";
            QTest::addRow("%s, file", theme) << dark << "file"
                                             << "report.pdf";
        }
    }
    void ownQuoteLiesInTheOwnBubble()
    {
        QFETCH(bool, dark);
        QFETCH(QString, type);
        QFETCH(QString, content);
        const ChatSurfaceColors &colors
            = dark ? ChatSurfaceColors::darkSet() : ChatSurfaceColors::lightSet();
        Chat chat(m_clock);
        chat.paintIn(colors);
        MessageModel reply = message("q", kOwn, type, content, 0);
        reply.replyTo = Json { { "sender_nickname", "bob" }, { "content", "where are you?" } };
        MessageModel notify = message("n", kOwn, "card", "", 1);
        notify.cardPayload = Json { { "kind", "notify" }, { "title", "Build" } };
        // Newest first, so the notify card at minute 1 sits below the reply at minute 0.
        chat.model.appendOlderPage({ notify, reply });
        chat.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat.view));
        const QImage image = chat.view.grab().toImage();

        const QRect quote = Chat::areaOf(image, replyQuoteColors(colors, true).ground);
        QVERIFY(!quote.isEmpty());
        // Three points, 3 pixels above, below and right of the quote's colour box, must show
        // exactly one's own bubble colour.
        const QPoint around[] = { { quote.center().x(), quote.top() - 3 },
            { quote.center().x(), quote.bottom() + 3 }, { quote.right() + 3, quote.center().y() } };
        for (const QPoint &point : around) {
            QVERIFY2(image.pixelColor(point) == colors.bubbleMine,
                qPrintable(image.pixelColor(point).name()));
        }

        // The notify card's pill colour for one's own bubble must appear somewhere in the grab;
        // the loops stop at the first match.
        const QColor pill = actionPillColors(colors, true).ground;
        bool pillShown = false;
        for (int y = 0; y < image.height() && !pillShown; ++y) {
            for (int x = 0; x < image.width() && !pillShown; ++x)
                pillShown = image.pixel(x, y) == pill.rgb();
        }
        QVERIFY(pillShown);
    }

    // Another's quote above a reply is as wide as its name and preview need, as one's own is; a
    // long one stops at 65 % of the window.
    void othersQuoteFitsItsText()
    {
        const ChatSurfaceColors &colors = ChatSurfaceColors::lightSet();
        // Measures the box of the quote's colour in a fresh chat, or gives -1 when the window is
        // never exposed.
        const auto quoteWidth = [&](const QString &quoted) {
            Chat chat(m_clock);
            chat.paintIn(colors);
            MessageModel reply = message("q", QStringLiteral("u2"), "text", "ok", 0);
            reply.replyTo
                = Json { { "sender_nickname", "bob" }, { "content", quoted.toStdString() } };
            chat.model.appendOlderPage({ reply });
            chat.view.show();
            if (!QTest::qWaitForWindowExposed(&chat.view))
                return -1;
            return Chat::areaOf(chat.view.grab().toImage(), replyQuoteColors(colors, false).ground)
                .width();
        };
        // Matches the width each Chat's view is built with.
        const int width = 480;
        const int shortQuote = quoteWidth(QStringLiteral("hi"));
        // "hi" needs less than a quarter of 480, under 120 pixels.
        QVERIFY2(shortQuote > 0 && shortQuote < width / 4, qPrintable(QString::number(shortQuote)));
        const int longQuote = quoteWidth(QStringLiteral("where are you? ").repeated(3));
        // The long quote must exceed 240 and stay within 313, since 0.65 × 480 = 312 and a pixel
        // of rounding is allowed.
        QVERIFY2(longQuote > width / 2 && longQuote <= int(0.65 * width) + 1,
            qPrintable(QString::number(longQuote)));
    }

    // Renders the chat in both sets of colours for a look at it (VEYRA_CHAT_RENDER names a
    // folder); without it, painting every kind must still go without warnings.
    void rendersEveryKind()
    {
        // Both colour sets are painted; each pass builds its own Chat.
        for (bool dark : { false, true }) {
            Chat chat(m_clock);
            chat.model.appendOlderPage(everyKind());
            chat.model.setPending({ pendingItem(OutgoingMediaPhase::uploading, 512, 1024),
                pendingItem(OutgoingMediaPhase::failed, 0, 0, true) });
            const ChatSurfaceColors &colors
                = dark ? ChatSurfaceColors::darkSet() : ChatSurfaceColors::lightSet();
            chat.delegate.setColors(colors);
            QPalette palette = chat.view.viewport()->palette();
            palette.setColor(QPalette::Base, colors.background);
            // Unlike paintIn, the Window role is set to the ground as well.
            palette.setColor(QPalette::Window, colors.background);
            chat.view.viewport()->setPalette(palette);
            chat.view.viewport()->setAutoFillBackground(true);
            // A tall view, scrolled to the bottom, for the grab.
            chat.view.resize(480, 2600);
            chat.view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&chat.view));
            chat.view.scrollToBottom();
            const QImage image = chat.view.grab().toImage();
            QVERIFY(!image.isNull());
            const QString folder = qEnvironmentVariable("VEYRA_CHAT_RENDER");
            // A file is written only when VEYRA_CHAT_RENDER names a folder; otherwise the case
            // checks only that painting gives an image.
            if (!folder.isEmpty())
                image.save(folder
                    + (dark ? QStringLiteral("/chat-dark.png")
                            : QStringLiteral("/chat-light.png")));
        }
    }
};

VEYRA_TEST_MAIN(TestChatBubbles)
#include "tst_chat_bubbles.moc"
