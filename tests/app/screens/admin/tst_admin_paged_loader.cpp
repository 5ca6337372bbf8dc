#include "screens/admin/admin_paged_loader.h"
#include "screens/admin/admin_values.h"
#include "services/api_exception.h"
#include "support/await.h"
#include "support/suite.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <deque>
#include <memory>

using namespace veyra;

namespace {

// Items "i<from>".."i<from+count-1>", with ids.
Json page(int from, int count)
{
    Json list = Json::array();
    for (int i = from; i < from + count; ++i)
        list.push_back(Json { { "id", QStringLiteral("i%1").arg(i).toStdString() } });
    return list;
}

ApiResponse ok(Json data)
{
    return ApiResponse { 200, std::move(data), std::nullopt };
}

ApiResponse failed(int status, std::optional<QString> error = std::nullopt)
{
    return ApiResponse { status, std::nullopt, std::move(error) };
}

// Answers the requests from a script, in order; an empty answer is a request that got none.
struct FakeApi
{
    std::deque<std::optional<ApiResponse>> answers;
    QList<bool> resets;
    QList<qsizetype> heldAtRequest;

    static QCoro::Task<ApiResponse> answer(std::optional<ApiResponse> response)
    {
        // An answer comes from the event loop, as the network's does.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!response)
            throw ApiException(ApiException::Kind::Transport, QStringLiteral("connection refused"));
        co_return *response;
    }
};

QStringList ids(const QList<Json> &items)
{
    QStringList list;
    for (const Json &item : items)
        list << adminText(item, "id");
    return list;
}

} // namespace

class AdminPagedLoaderTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_page;
    std::shared_ptr<FakeApi> m_api;

    AdminPagedLoader *newLoader(int pageSize,
        AdminPagedLoader::Placement placement = AdminPagedLoader::Placement::Append,
        bool byId = false)
    {
        m_page = std::make_unique<QWidget>();
        m_api = std::make_shared<FakeApi>();
        auto *loader = new AdminPagedLoader(
            m_page.get(), pageSize, placement,
            [api = m_api, this](bool reset) {
                api->resets << reset;
                api->heldAtRequest << m_page->findChild<AdminPagedLoader *>()->items().size();
                std::optional<ApiResponse> next = api->answers.front();
                api->answers.pop_front();
                return FakeApi::answer(std::move(next));
            },
            [](const Json &data) { return adminMapList(data); },
            byId
                ? AdminPagedLoader::Identity([](const Json &item) { return adminText(item, "id"); })
                : AdminPagedLoader::Identity());
        return loader;
    }

private Q_SLOTS:
    void fullFirstPageOffersMoreAndAnEmptyNextPageEndsIt()
    {
        AdminPagedLoader *loader = newLoader(30);
        QVERIFY(loader->isLoading());
        m_api->answers = { ok(page(0, 30)), ok(Json::array()) };
        test::await(loader->load(true));
        QVERIFY(!loader->isLoading());
        QCOMPARE(loader->items().size(), 30);
        QVERIFY(loader->hasMore());
        test::await(loader->load());
        QCOMPARE(m_api->heldAtRequest, (QList<qsizetype> { 0, 30 }));
        QCOMPARE(loader->items().size(), 30);
        QVERIFY(!loader->hasMore());
        QVERIFY(!loader->isLoadingMore());
        // Nothing more is asked once the pages have ended.
        test::await(loader->load());
        QCOMPARE(m_api->resets.size(), 2);
    }

    void shortFirstPageOffersNoMore()
    {
        AdminPagedLoader *loader = newLoader(30);
        m_api->answers = { ok(page(0, 29)) };
        test::await(loader->load(true));
        QVERIFY(!loader->hasMore());
        QVERIFY(!loader->error());
    }

    void failures_data()
    {
        QTest::addColumn<bool>("itemsHeld");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("serverText"); // empty: the answer carries none
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("itemsAfter");
        QTest::newRow("first page, server text") << false << true << "无权限"
                                                 << "无权限"
                                                 << "" << 0;
        QTest::newRow("first page, no text") << false << true << ""
                                             << "加载失败（HTTP 500）"
                                             << "" << 0;
        QTest::newRow("reset over a list replaces it by the error") << true << true << ""
                                                                    << "加载失败（HTTP 502）"
                                                                    << "" << 30;
        QTest::newRow("further page keeps the list") << true << false << ""
                                                     << ""
                                                     << "加载更多失败（HTTP 503）" << 30;
        QTest::newRow("further page, server text") << true << false << "太频繁"
                                                   << ""
                                                   << "太频繁" << 30;
    }
    void failures()
    {
        QFETCH(bool, itemsHeld);
        QFETCH(bool, reset);
        QFETCH(QString, serverText);
        QFETCH(QString, error);
        QFETCH(QString, notice);
        QFETCH(int, itemsAfter);
        AdminPagedLoader *loader = newLoader(30);
        QSignalSpy notices(loader, &AdminPagedLoader::noticeRequested);
        if (itemsHeld) {
            m_api->answers.push_back(ok(page(0, 30)));
            test::await(loader->load(true));
        }
        const int status = reset ? (itemsHeld ? 502 : 500) : 503;
        m_api->answers.push_back(
            failed(status, serverText.isEmpty() ? std::nullopt : std::optional(serverText)));
        test::await(loader->load(reset));
        QCOMPARE(loader->error().value_or(QString()), error);
        QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QCOMPARE(notices.first().first().toString(), notice);
        QCOMPARE(loader->items().size(), itemsAfter);
        QVERIFY(!loader->isLoading());
        QVERIFY(!loader->isLoadingMore());
        // A failed further page leaves the way to it open.
        QCOMPARE(loader->hasMore(), itemsHeld);
    }

    void successAfterAnErrorClearsIt()
    {
        AdminPagedLoader *loader = newLoader(30);
        m_api->answers = { failed(500), ok(page(0, 3)) };
        test::await(loader->load(true));
        QVERIFY(loader->error());
        test::await(loader->load(true));
        QVERIFY(!loader->error());
        QCOMPARE(loader->items().size(), 3);
    }

    void noAnswerChangesNothing()
    {
        AdminPagedLoader *loader = newLoader(30);
        m_api->answers = { ok(page(0, 30)), std::nullopt, std::nullopt };
        test::await(loader->load(true));
        test::await(loader->load());
        QVERIFY(loader->isLoadingMore());
        QCOMPARE(loader->items().size(), 30);
        // While the further page is still marked as loading, no second one is asked for.
        test::await(loader->load());
        QCOMPARE(m_api->resets.size(), 2);
        test::await(loader->load(true));
        QVERIFY(loader->isLoading());
        QVERIFY(!loader->error());
    }

    void olderPagesGoAboveWithoutRepeats()
    {
        AdminPagedLoader *loader = newLoader(3, AdminPagedLoader::Placement::Prepend, true);
        // The newest page, then the page before it, which repeats the boundary's i3.
        m_api->answers = { ok(page(3, 3)), ok(page(1, 3)), ok(page(0, 3)) };
        test::await(loader->load(true));
        QCOMPARE(ids(loader->items()), QStringList({ "i3", "i4", "i5" }));
        test::await(loader->load());
        QCOMPARE(ids(loader->items()), QStringList({ "i1", "i2", "i3", "i4", "i5" }));
        QVERIFY(loader->hasMore());
        test::await(loader->load());
        QCOMPARE(ids(loader->items()), QStringList({ "i0", "i1", "i2", "i3", "i4", "i5" }));
    }

    void fullPageOfRepeatsEndsThePages()
    {
        AdminPagedLoader *loader = newLoader(3, AdminPagedLoader::Placement::Prepend, true);
        m_api->answers = { ok(page(0, 3)), ok(page(0, 3)) };
        test::await(loader->load(true));
        QVERIFY(loader->hasMore());
        test::await(loader->load());
        QCOMPARE(loader->items().size(), 3);
        QVERIFY(!loader->hasMore());
    }

    void answerForAClosedPageIsDropped()
    {
        AdminPagedLoader *loader = newLoader(30);
        QPointer<AdminPagedLoader> watched(loader);
        m_api->answers = { ok(page(0, 30)) };
        QCoro::Task<> load = loader->load(true);
        m_page.reset();
        test::await(std::move(load));
        QVERIFY(!watched);
    }
};

VEYRA_TEST_MAIN(AdminPagedLoaderTest)
#include "tst_admin_paged_loader.moc"
