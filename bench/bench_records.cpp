// Times decoding a large history page and merging into a long chat list, in a Release build.
// Run through scripts/bench.

#include "models/message_model.h"
#include "models/message_page.h"
#include "utils/json.h"
#include "utils/message_merge.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace veyra;
using Clock = std::chrono::steady_clock;

namespace {

// The big page's size; it is also the index the older page lands at, which the append round's
// reset removes from.
constexpr int kPageSize = 10'000;
// The older page's ids start at kPageSize, so its 50 messages take numbers past those of the big
// page.
constexpr int kOlderPage = 50;

// A history page shaped like the server's: mostly texts, with pictures, voice notes, files,
// cards, replies and mentions mixed in.
QByteArray historyPage(int count, int firstId)
{
    Json page = Json::array();
    for (int i = 0; i < count; ++i) {
        // n, zero-padded to 12 digits, makes each id distinct and of one length: n = 42 gives an
        // id ending in 000000000042.
        const int n = firstId + i;
        Json m = Json::object();
        m["id"]
            = QStringLiteral("7f3a9c2e-4b1d-4e8a-9f60-%1").arg(n, 12, 10, QChar('0')).toStdString();
        m["chat_id"] = "0b6c2f4e-91a7-4d3c-8e55-2a9f1c7d3e10";
        m["sender_id"] = i % 2 ? "5c1e9a30-77d2-4f6b-b0a4-8d3e2f1c6a95"
                               : "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
        m["sender_nickname"] = i % 2 ? "王小明" : "Li Hua";
        m["sender_device_id"] = "3e8f1a2b-6c4d-4e9f-a1b2-c3d4e5f60718";
        m["sender_device_type"] = i % 3 ? "desktop" : "mobile";
        m["avatar_url"] = "/veyra/media/avatars/5c1e9a30.jpg";
        m["is_bot"] = false;
        // Every 97th message is recalled (i = 0, 97, 194 and so on), and every fifth is unread.
        m["is_recalled"] = i % 97 == 0;
        m["is_read"] = i % 5 != 0;
        // Day, hour, minute and second each wrap on their own modulus, so the stamps do not rise
        // with the id.
        m["created_at"] = QStringLiteral("2026-03-%1T%2:%3:%4.123456+08:00")
                              .arg(1 + i % 28, 2, 10, QChar('0'))
                              .arg(i % 24, 2, 10, QChar('0'))
                              .arg(i % 60, 2, 10, QChar('0'))
                              .arg((i * 7) % 60, 2, 10, QChar('0'))
                              .toStdString();
        // Of each ten messages, two are pictures, one a voice note, one a file, one a card and
        // five texts; of the texts, the sixth of the ten carries a reply and the seventh mentions.
        switch (i % 10) {
        case 0:
        case 1:
            m["content_type"] = "image";
            m["content"] = nullptr;
            m["media_url"] = "/veyra/media/2026/03/14/9f60a1b2c3d4e5f60718293a4b5c6d7e.jpg";
            m["media_thumbnail_url"] = "/veyra/media/2026/03/14/9f60a1b2c3d4e5f6_thumb.jpg";
            break;
        case 2:
            m["content_type"] = "audio";
            m["content"] = nullptr;
            m["media_url"] = "/veyra/media/2026/03/14/voice-0718293a4b5c6d7e.m4a";
            m["audio_duration_seconds"] = 12;
            break;
        case 3:
            m["content_type"] = "file";
            m["content"] = "季度报告-终版(修订3).pdf";
            m["media_url"] = "/veyra/media/2026/03/14/file-293a4b5c6d7e.pdf";
            break;
        case 4:
            m["content_type"] = "card";
            m["content"] = nullptr;
            m["card_payload"] = { { "kind", "notify" }, { "title", "审批已通过" },
                { "body", "报销申请已审核通过" }, { "url", "/veyra/consult/patient/12345" } };
            break;
        default:
            m["content_type"] = "text";
            m["content"] = "好的，明天上午十点在三楼会议室讨论这个方案 🙂";
            if (i % 10 == 5) {
                m["reply_to_msg_id"] = "msg-prev-7f3a9c2e";
                m["reply_to"] = { { "id", "msg-prev-7f3a9c2e" }, { "content", "明天几点开会？" },
                    { "sender_nickname", "Li Hua" } };
            }
            if (i % 10 == 6)
                m["mentioned_user_ids"] = { "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d",
                    "5c1e9a30-77d2-4f6b-b0a4-8d3e2f1c6a95" };
            break;
        }
        page.push_back(std::move(m));
    }
    // Dumped to text, so the benches time parsing as well as decoding.
    return json::dump(page);
}

struct Figures
{
    double best;
    double median;
    double worst;
};

// Milliseconds of `run` over `rounds`. `reset` runs untimed after each round, so freeing what a
// round built is not counted.
Figures measure(int rounds, const std::function<void()> &run, const std::function<void()> &reset)
{
    // The rounds are sorted, so the median is the middle one: with 15 rounds it is index 7, the
    // eighth fastest; rounds is taken to be at least one.
    std::vector<double> times;
    times.reserve(size_t(rounds));
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        run();
        const auto end = Clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        reset();
    }
    std::sort(times.begin(), times.end());
    return { times.front(), times[times.size() / 2], times.back() };
}

// One line of figures; the verdict compares the median with the budget. False when it is over.
bool report(const char *what, const Figures &f, double budgetMs = 0)
{
    std::printf(
        "%-50s best %8.3f ms  median %8.3f ms  worst %8.3f ms", what, f.best, f.median, f.worst);
    // A budget of zero or less gives no verdict and counts as within.
    const bool within = budgetMs <= 0 || f.median < budgetMs;
    if (budgetMs > 0)
        std::printf("  budget %4.0f ms  %s", budgetMs, within ? "ok" : "OVER BUDGET");
    std::printf("\n");
    return within;
}

} // namespace

int main()
{
    const QByteArray page = historyPage(kPageSize, 0);
    std::printf("history page: %d messages, %.2f MB of JSON\n", kPageSize,
        double(page.size()) / (1000.0 * 1000.0));

    bool within = true;
    // Held in an optional so the reset can free the parsed document outside the timed part.
    std::optional<Json> document;
    within &= report("JSON text -> Json (json::parse)",
        measure(
            15, [&] { document = json::parse(page); }, [&] { document.reset(); }));

    // Parsed once more, untimed, for the rounds that start from a Json.
    document = json::parse(page);
    QList<MessageModel> decoded;
    // The path through the document is no longer the one history pages take: shown beside the
    // one they take, with no budget of its own.
    within &= report("Json -> 10,000 MessageModel (fromJson)",
        measure(
            15, [&] { decoded = decodeMessagePage(*document); }, [&] { decoded.clear(); }));

    // Parse and decode in one timed round, to set beside the two steps timed apart.
    within &= report("JSON text -> 10,000 MessageModel, end to end",
        measure(
            15, [&] { decoded = decodeMessagePage(*json::parse(page)); },
            [&] { decoded.clear(); }));

    // The only decode with a budget: 15 ms for the median, straight from the bytes.
    within &= report("JSON text -> 10,000 MessageModel, straight from the parser",
        measure(
            15, [&] { decoded = *decodeMessagePage(page); }, [&] { decoded.clear(); }),
        15.0);

    // The 10,000-message list the merge rounds work on.
    QList<MessageModel> list = decodeMessagePage(*document);
    const QList<MessageModel> older
        = decodeMessagePage(*json::parse(historyPage(kOlderPage, kPageSize)));
    // The reset removes the 50 messages from index 10,000 onward, so each of the 1,000 rounds
    // appends to 10,000 messages.
    within &= report("append a 50-message older page to 10,000",
        measure(
            1000, [&] { appendOlderPage(list, older); },
            [&] { list.remove(kPageSize, kOlderPage); }),
        1.0);

    // A new id, so the message is not already in the list; the reset removes the first element
    // after each round.
    MessageModel fresh = older.first();
    fresh.id = QStringLiteral("new-message");
    within &= report("insert one new message into 10,000",
        measure(
            1000, [&] { insertMessageUnique(list, fresh); }, [&] { list.removeFirst(); }),
        1.0);
    // No reset: each round sees the list as the round before left it.
    within &= report("insert a message already listed (last of 10,000)",
        measure(
            1000, [&] { insertMessageUnique(list, list.last()); }, [] {}),
        1.0);
    // The exit status is 1 when any median went over its budget, so a script can tell a failing
    // run.
    return within ? 0 : 1;
}
