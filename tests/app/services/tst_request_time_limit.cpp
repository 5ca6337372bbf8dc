#include "services/request_time_limit.h"
#include "support/fake_clock.h"
#include "support/suite.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTest>

using namespace veyra;
using namespace std::chrono_literals;

namespace {

// A reply that moves only when told to, and ends as Qt's does when aborted.
class ScriptedReply final : public QNetworkReply
{
public:
    ScriptedReply() { open(QIODevice::ReadOnly); }

    void abort() override
    {
        if (isFinished())
            return;
        ++aborts;
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        end();
    }
    void end()
    {
        setFinished(true);
        Q_EMIT finished();
    }
    void move(const QString &how)
    {
        if (how == QLatin1String("read"))
            Q_EMIT readyRead();
        else if (how == QLatin1String("download"))
            Q_EMIT downloadProgress(1, -1);
        else if (how == QLatin1String("upload"))
            Q_EMIT uploadProgress(1, 100);
    }

    int aborts = 0;

protected:
    qint64 readData(char *, qint64) override { return 0; }
};

// Long enough to see every limit of the table run out.
constexpr int kWatchedSeconds = 400;

} // namespace

class TestRequestTimeLimit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A limit on silence outlasts a transfer that keeps moving; a limit on the whole request
    // does not. `endsAt` is the virtual second at which the reply was aborted, -1 for never.
    void limits_data()
    {
        QTest::addColumn<int>("silence");
        QTest::addColumn<int>("whole"); // 0: none
        QTest::addColumn<QString>("moves"); // how the transfer moves, none when empty
        QTest::addColumn<int>("every");
        QTest::addColumn<int>("until");
        QTest::addColumn<int>("endsAt");
        QTest::addColumn<QString>("told");
        QTest::newRow("a call nobody answers")
            << 30 << 120 << "" << 1 << 0 << 30 << "请求超时（30 秒无响应）";
        QTest::newRow("a call answered a byte every 10 s")
            << 30 << 120 << "read" << 10 << kWatchedSeconds << 120 << "请求超时（120 秒内未完成）";
        // The last byte at 50 s: the step after it heard it, so silence counts from 51 s.
        QTest::newRow("a call whose answer stops")
            << 30 << 120 << "download" << 5 << 50 << 81 << "请求超时（30 秒无响应）";
        QTest::newRow("an upload moving every 50 s")
            << 60 << 0 << "upload" << 50 << kWatchedSeconds << -1 << "";
        QTest::newRow("an upload that stalls")
            << 60 << 0 << "upload" << 5 << 100 << 161 << "请求超时（60 秒无响应）";
        QTest::newRow("media arriving every 20 s")
            << 30 << 300 << "download" << 20 << kWatchedSeconds << 300
            << "请求超时（300 秒内未完成）";
    }
    void limits()
    {
        QFETCH(int, silence);
        QFETCH(int, whole);
        QFETCH(QString, moves);
        QFETCH(int, every);
        QFETCH(int, until);
        QFETCH(int, endsAt);
        QFETCH(QString, told);
        test::FakeClock clock;
        ScriptedReply reply;
        RequestTimeLimits limits { std::chrono::seconds(silence), std::nullopt };
        if (whole > 0)
            limits.whole = std::chrono::seconds(whole);
        const RequestTimeLimit *limit = RequestTimeLimit::watch(&reply, limits, clock);

        int ended = -1;
        for (int second = 0; second < kWatchedSeconds; ++second) {
            if (!moves.isEmpty() && second <= until && second % every == 0)
                reply.move(moves);
            clock.advance(1s);
            if (reply.isFinished()) {
                ended = second + 1;
                break;
            }
        }
        QCOMPARE(ended, endsAt);
        QCOMPARE(reply.aborts, endsAt < 0 ? 0 : 1);
        QCOMPARE(limit->ranOut().value_or(QString()), told);
        if (ended >= 0) {
            QCOMPARE(reply.error(), QNetworkReply::OperationCanceledError);
            QCOMPARE(clock.activeTimers(), 0);
        }
    }

    // A reply that ends by itself, or goes, is left alone and leaves no timer behind.
    void anEndedReplyIsLeftAlone_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("answered") << false;
        QTest::newRow("deleted") << true;
    }
    void anEndedReplyIsLeftAlone()
    {
        QFETCH(bool, deleted);
        test::FakeClock clock;
        auto *reply = new ScriptedReply;
        const QPointer<RequestTimeLimit> limit
            = RequestTimeLimit::watch(reply, { 30s, 120s }, clock);
        QCOMPARE(clock.activeTimers(), 2);
        clock.advance(10s);
        if (deleted)
            delete reply;
        else
            reply->end();
        QCOMPARE(clock.activeTimers(), 0);
        clock.advance(std::chrono::seconds(kWatchedSeconds));
        QCOMPARE(bool(limit), !deleted);
        if (!deleted) {
            QCOMPARE(reply->aborts, 0);
            QVERIFY(!limit->ranOut());
            delete reply;
        }
    }
};

VEYRA_TEST_GUILESS_MAIN(TestRequestTimeLimit)
#include "tst_request_time_limit.moc"
