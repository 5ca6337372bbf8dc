/*
 * Tests media uploads through ApiService against the dev server, with a FakeClock installed on the
 * api so that retry waits run in virtual time. Small uploads go as one multipart request. Videos
 * and files larger than 4 MiB go through init, chunk and complete requests, which the server can
 * be set up to fail, refuse or hold. runTimed moves the clock on only while the client waits on a
 * timer and stamps each request with that virtual time, so routes can compare whole timelines such
 * as "chunk0@500". Other slots cover local size refusals sent before any request, multipart
 * file-name escaping, content types, the server's 413 texts and an unreachable host.
 */
#include "api_call_test.h"
#include "config.h"
#include "devserver/multipart.h"
#include "support/fake_clock.h"
#include "support/settle.h"
#include "support/sparse_file.h"
#include "support/suite.h"
#include "utils/preference_store.h"

#include <QFile>
#include <QTemporaryDir>

using namespace veyra;
using namespace std::chrono_literals;

namespace {

// Kept as qint64 so that products such as 2048 * kMiB (2^31) do not overflow int.
constexpr qint64 kMiB = 1024 * 1024;

using UploadCall = std::function<QCoro::Task<ApiResponse>(ApiService &, const QString &path)>;
using ServerSetup = std::function<void(devserver::DevServer &)>;

// A short name of what a request was, e.g. "chunk1" or "init+id".
QString stepOf(const devserver::DevRequest &request)
{
    // Takes the last path segment, e.g. "chunk" from ".../upload/file/chunk".
    const QString step = request.path.mid(request.path.lastIndexOf(QLatin1Char('/')) + 1);
    if (step == QLatin1String("chunk")) {
        const auto parts = devserver::parseMultipart(request);
        // The index comes from the "index" form part of the multipart body. A body that does not
        // parse, or has no such part, gives "chunk?".
        const devserver::FormPart *index
            = parts ? devserver::findPart(*parts, QStringLiteral("index")) : nullptr;
        return step + (index ? QString::fromUtf8(index->body) : QStringLiteral("?"));
    }
    // An init whose body carries "upload_id" continues an earlier upload, so the timeline marks it
    // "init+id".
    if (step == QLatin1String("init") && request.body.contains("\"upload_id\""))
        return QStringLiteral("init+id");
    return step;
}

} // namespace

// Needed so that the std::function aliases can be used as QTest data columns.
Q_DECLARE_METATYPE(UploadCall)
Q_DECLARE_METATYPE(ServerSetup)

class TestApiUploads : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::SignedInApi> m_session;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Handed to the api in init, so every retry delay waits on this clock rather than on real
    // time.
    test::FakeClock m_clock;

    devserver::DevServer &server() { return m_session->server(); }
    ApiService &api() { return *m_session->api; }

    // Writes the bytes into this test's temporary directory. A failed open or a short write aborts
    // the whole run with qFatal.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write the test file");
        return path;
    }

    // Runs the upload, moving virtual time on only while the client waits on the clock between
    // requests, so each request is stamped with the virtual time at which it was sent:
    // "step@ms".
    ApiResponse runTimed(QCoro::Task<ApiResponse> task, QStringList &timeline)
    {
        // Virtual milliseconds elapsed, which is the stamp given to each request that is recorded.
        qint64 ms = 0;
        // The number of server requests already put on the timeline.
        qsizetype seen = 0;
        const auto record = [&] {
            for (; seen < server().requests().size(); ++seen)
                timeline.append(
                    stepOf(server().requests().at(seen)) + QLatin1Char('@') + QString::number(ms));
        };
        // Time may only move when the client holds a timer and no request is in flight, so a
        // request in progress is never stamped late. For example, three 503s with waits of 500,
        // 1000 and 2000 ms give stamps of 0, 500, 1500 and 3500.
        const auto waiting = [&] { return m_clock.activeTimers() > 0 && !test::requestUnderWay(); };
        while (!task.isReady()) {
            // This waits in real time, up to 120 s. If it times out, the loop stops and the await
            // below settles the task as it stands.
            if (!test::waitUntil([&] { return task.isReady() || waiting(); }, 120s))
                break;
            record();
            if (waiting()) {
                m_clock.advance(100ms);
                ms += 100;
            }
        }
        // Catches the requests sent after the last clock step, before the task finished.
        record();
        return test::await(std::move(task));
    }

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<test::SignedInApi>(test::kAlice);
        m_dir = std::make_unique<QTemporaryDir>();
        // The clock must be set before any upload starts, or the upload's waits would use real
        // time.
        api().setClock(m_clock);
    }
    void cleanup()
    {
        // The session goes before the directory, so no upload still refers to files that are about
        // to be removed.
        m_session.reset();
        m_dir.reset();
    }

    void pictureWithExactProgress()
    {
        // The bytes follow i * 7, wrapping modulo 256, so a misplaced or missing byte shows up as
        // a mismatch in the stored media.
        QByteArray bytes(300'000, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        const QString path = file(QStringLiteral("照片 \"1\".JPG"), bytes);
        QList<QPair<qint64, qint64>> progress;
        const ApiResponse answer
            = test::await(api().uploadImage(path, [&](qint64 sent, qint64 total) {
                  progress.append({ sent, total });
              }));

        QCOMPARE(answer.statusCode, 200);
        const QString mediaUrl = json::readString(*answer.data, "media_url");
        QCOMPARE(*server().media().find(mediaUrl), bytes);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), (QPair<qint64, qint64>(bytes.size(), bytes.size())));
        // Progress may repeat a value but must never go back.
        for (qsizetype i = 1; i < progress.size(); ++i)
            QVERIFY(progress.at(i).first >= progress.at(i - 1).first);

        const devserver::DevRequest &request = server().requests().first();
        QCOMPARE(request.path, QStringLiteral("/veyra/api/upload/image"));
        QVERIFY(request.header("Content-Type")->startsWith("multipart/form-data; boundary="));
        QVERIFY(request.header("Authorization")->startsWith("Bearer "));
        const auto parts = devserver::parseMultipart(request);
        QVERIFY(parts && parts->size() == 1);
        // The double quote is sent as %22, while the space, the non-ASCII characters and the
        // upper-case extension stay. ".JPG" still maps to image/jpeg.
        QCOMPARE(parts->first().fileName, QStringLiteral("照片 %221%22.JPG"));
        QCOMPARE(parts->first().contentType, QByteArray("image/jpeg"));
    }

    // The server takes the whole file and never answers: the upload fails once nothing has moved
    // for its silence, as a failure to reach the server does.
    void anUploadNobodyAnswersFailsAfterItsSilence()
    {
        const QString path = file(QStringLiteral("p.jpg"), QByteArray(300'000, 'x'));
        // The server holds its answer to the next image upload after it has taken the whole
        // request.
        server().holdNext(1, QStringLiteral("/veyra/api/upload/image"));
        QCoro::Task<ApiResponse> upload = api().uploadImage(path);
        // Waits until the server actually holds the request, so the silence is measured after the
        // file was sent.
        QVERIFY(test::waitUntil([&] { return server().heldAnswers() == 1; }));
        QVERIFY(test::endsAtSilence(upload, m_clock, 60s));
        const ApiResponse answer = test::await(std::move(upload));
        // A timeout gives status 0 with the network-error text, as an unreachable server does.
        QCOMPARE(answer.statusCode, 0);
        QCOMPARE(test::errorOf(answer), QStringLiteral("网络错误：请求超时（60 秒无响应）"));
        // Frees the held answer so the server is not left with a pending request when the session
        // goes.
        server().releaseHeld();
    }

    void refusedBeforeSending_data()
    {
        QTest::addColumn<UploadCall>("call");
        // The limits are 10 MiB for pictures and avatars, 20 MiB for audio and 60 MiB for video.
        // Each row is one byte over, except the 2 GiB row.
        QTest::addColumn<qint64>("size"); // -1: no such file
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const UploadCall image
            = [](ApiService &api, const QString &p) { return api.uploadImage(p); };
        const UploadCall avatar
            = [](ApiService &api, const QString &p) { return api.uploadAvatar(p); };
        const UploadCall video
            = [](ApiService &api, const QString &p) { return api.uploadVideo(p); };
        QTest::newRow("picture one byte over 10 MiB")
            << image << 10 * kMiB + 1 << 413 << "图片压缩后仍超过 10MB，请更换图片";
        QTest::newRow("avatar one byte over 10 MiB")
            << avatar << 10 * kMiB + 1 << 413 << "图片压缩后仍超过 10MB，请更换图片";
        // A missing picture comes back as a 400 answer, whereas a missing video, voice note or
        // file throws (see aMissingVideoOrFileThrows).
        QTest::newRow("picture missing")
            << image << qint64(-1) << 400 << "图片读取失败，请更换图片";
        QTest::newRow("video one byte over 60 MiB")
            << video << 60 * kMiB + 1 << 413 << "视频超过60MB，请先裁剪或压缩";
        const UploadCall audio
            = [](ApiService &api, const QString &p) { return api.uploadAudio(p); };
        QTest::newRow("voice note one byte over 20 MiB")
            << audio << 20 * kMiB + 1 << 413 << "文件超过大小限制，请压缩后再试";
        QTest::newRow("voice note of 2 GiB")
            << audio << 2048 * kMiB << 413 << "文件超过大小限制，请压缩后再试";
    }

    // Every name reaches the server distinct: what is escaped inside the quoted parameter ("%"
    // among them) can no longer be told from a name that holds the escape itself.
    void fileNamesOnTheWire_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sent");
        QTest::newRow("quote") << "a\"b.pdf"
                               << "a%22b.pdf";
        // "%" is itself escaped as %25, so the literal name "a%22b.pdf" reaches the server as
        // a%2522b.pdf and stays distinct from the quote row.
        QTest::newRow("the escape itself") << "a%22b.pdf"
                                           << "a%2522b.pdf";
        QTest::newRow("backslash") << "a\\b.pdf"
                                   << "a%5Cb.pdf";
        // CR and LF are escaped, so the name cannot break the part's header line.
        QTest::newRow("line break") << "a\r\nb.pdf"
                                    << "a%0D%0Ab.pdf";
        QTest::newRow("semicolon and non-ASCII stay") << "报告;v2.pdf"
                                                      << "报告;v2.pdf";
    }
    void fileNamesOnTheWire()
    {
        QFETCH(QString, name);
        QFETCH(QString, sent);
        // The file on disk is named plain.pdf. The name passed to uploadFile is what goes into the
        // part.
        const QString path = file(QStringLiteral("plain.pdf"), QByteArray("pdf bytes"));
        QCOMPARE(test::await(api().uploadFile(path, name)).statusCode, 200);
        const auto parts = devserver::parseMultipart(server().requests().last());
        QVERIFY(parts && parts->size() == 1);
        QCOMPARE(parts->first().fileName, sent);
    }
    void refusedBeforeSending()
    {
        QFETCH(UploadCall, call);
        QFETCH(qint64, size);
        QFETCH(int, status);
        QFETCH(QString, error);
        // For a size, sparseFile makes a file of that many bytes. A negative size points at a path
        // that is never created.
        const QString path = size < 0 ? m_dir->filePath(QStringLiteral("gone.jpg"))
                                      : test::sparseFile(*m_dir, QStringLiteral("big.bin"), size);
        const ApiResponse answer = test::await(call(api(), path));
        QCOMPARE(answer.statusCode, status);
        QCOMPARE(test::errorOf(answer), error);
        // An empty request log proves that the refusal was decided before anything was sent.
        QVERIFY(server().requests().isEmpty());
    }

    void aMissingVideoOrFileThrows()
    {
        const QString gone = m_dir->filePath(QStringLiteral("gone.mp4"));
        // Unlike a missing picture, a missing video, voice note or file throws ApiException rather
        // than returning an answer.
        QVERIFY_THROWS_EXCEPTION(ApiException, test::await(api().uploadVideo(gone)));
        QVERIFY_THROWS_EXCEPTION(ApiException, test::await(api().uploadAudio(gone)));
        QVERIFY_THROWS_EXCEPTION(
            ApiException, test::await(api().uploadFile(gone, QStringLiteral("x"))));
    }

    // The 10 MiB limit is inclusive, so a file of exactly 10 MiB is sent.
    void aPictureOfExactly10MiBGoesUp()
    {
        const ApiResponse answer = test::await(
            api().uploadImage(test::sparseFile(*m_dir, QStringLiteral("limit.png"), 10 * kMiB)));
        QCOMPARE(answer.statusCode, 200);
    }

    void routes_data()
    {
        QTest::addColumn<UploadCall>("call");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<ServerSetup>("setup");
        QTest::addColumn<QStringList>("timeline");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const UploadCall video
            = [](ApiService &api, const QString &p) { return api.uploadVideo(p); };
        const UploadCall file = [](ApiService &api, const QString &p) {
            return api.uploadFile(p, QStringLiteral("报告.bin"));
        };
        const ServerSetup none = [](devserver::DevServer &) {};
        // 4 MiB + 1 splits into chunk0 of 4 MiB and chunk1 of one byte.
        const qint64 twoChunks = 4 * kMiB + 1;

        // At exactly 4 MiB, the video goes as a single request to the plain video route.
        QTest::newRow("video of exactly 4 MiB: one request")
            << video << 4 * kMiB << none << QStringList { "video@0" } << 200 << "<none>";
        QTest::newRow("one byte more: two chunks")
            << video << twoChunks << none
            << QStringList { "init@0", "chunk0@0", "chunk1@0", "complete@0" } << 200 << "<none>";
        // Each 503 is retried after 500, 1000 and then 2000 ms, so chunk0 goes out at 0, 500, 1500
        // and 3500 before it is accepted.
        QTest::newRow("three 503s, then the chunk goes")
            << file << twoChunks
            << ServerSetup([](devserver::DevServer &s) { s.media().failNextChunks(3); })
            << QStringList { "init@0", "chunk0@0", "chunk0@500", "chunk0@1500", "chunk0@3500",
                   "chunk1@3500", "complete@3500" }
            << 200 << "<none>";
        // The fourth 503 ends the pass. After 500 ms, a new init carrying the upload id resumes,
        // and the failures are used up by then.
        QTest::newRow("four 503s end the pass; the next init resumes the upload")
            << file << twoChunks
            << ServerSetup([](devserver::DevServer &s) { s.media().failNextChunks(4); })
            << QStringList { "init@0", "chunk0@0", "chunk0@500", "chunk0@1500", "chunk0@3500",
                   "init+id@4000", "chunk0@4000", "chunk1@4000", "complete@4000" }
            << 200 << "<none>";
        // Every pass makes four tries. Passes are 500, 1000 and 2000 ms apart (3500→4000,
        // 7500→8500, 12000→14000). After the fourth pass fails, no further init is sent, and the
        // status is 0.
        QTest::newRow("every pass failing gives up after the fourth")
            << file << twoChunks
            << ServerSetup([](devserver::DevServer &s) { s.media().failNextChunks(100); })
            << QStringList { "init@0", "chunk0@0", "chunk0@500", "chunk0@1500", "chunk0@3500",
                   "init+id@4000", "chunk0@4000", "chunk0@4500", "chunk0@5500", "chunk0@7500",
                   "init+id@8500", "chunk0@8500", "chunk0@9000", "chunk0@10000", "chunk0@12000",
                   "init+id@14000", "chunk0@14000", "chunk0@14500", "chunk0@15500", "chunk0@17500" }
            << 0 << "分片上传失败：网络中断，重试 4 轮仍未完成";
        // A complete answered 404 discards the upload. After 500 ms, an init without an id starts
        // over and sends every chunk again.
        QTest::newRow("complete 404 starts a new upload")
            << file << twoChunks
            << ServerSetup([](devserver::DevServer &s) { s.media().refuseNextCompletes(1); })
            << QStringList { "init@0", "chunk0@0", "chunk1@0", "complete@0", "init@500",
                   "chunk0@500", "chunk1@500", "complete@500" }
            << 200 << "<none>";
        // When init is refused with 404, the client falls back to one request on the plain file
        // route, under the same name.
        QTest::newRow("init 404: one request under the same name")
            << file << twoChunks
            << ServerSetup([](devserver::DevServer &s) { s.media().refuseNextInits(1); })
            << QStringList { "init@0", "file@0" } << 200 << "<none>";
        // An init answer without an upload id fails at once, with no retry and status 0.
        QTest::newRow("init without an upload id")
            << file << twoChunks
            << ServerSetup([](devserver::DevServer &s) { s.media().dropNextUploadIds(1); })
            << QStringList { "init@0" } << 0 << "分片上传失败：服务端未返回 upload_id";
        // A 400 on a chunk is not retried, and the server's detail text becomes the error.
        QTest::newRow("a chunk answered 400 ends the upload")
            << file << twoChunks << ServerSetup([](devserver::DevServer &s) {
                   s.answerNext(1, 400, R"({"detail":"分片无效"})", "application/json",
                       QStringLiteral("/veyra/api/upload/file/chunk"));
               })
            << QStringList { "init@0", "chunk0@0" } << 400 << "分片无效";
    }
    void routes()
    {
        QFETCH(UploadCall, call);
        QFETCH(qint64, size);
        QFETCH(ServerSetup, setup);
        QFETCH(QStringList, timeline);
        QFETCH(int, status);
        QFETCH(QString, error);
        // Setup runs before the upload starts, so the first matching request already meets the
        // arranged failure.
        setup(server());
        const QString path = test::sparseFile(*m_dir, QStringLiteral("clip.mp4"), size);
        QStringList actual;
        const ApiResponse answer = runTimed(call(api(), path), actual);
        QCOMPARE(actual, timeline);
        QCOMPARE(answer.statusCode, status);
        QCOMPARE(test::errorOf(answer), error);
        // On success, the stored media must have exactly the original size. This proves that the
        // retried and resumed chunks were not duplicated.
        if (status == 200) {
            const QString mediaUrl = json::readString(*answer.data, "media_url");
            QCOMPARE(server().media().find(mediaUrl)->size(), size);
        }
    }

    void resumesSendingOnlyTheMissingChunks()
    {
        const qint64 size = 10 * kMiB;
        // Pre-opens alice's upload of 10 MiB in 4 MiB chunks, which makes chunks 0, 1 and 2, where
        // chunk 2 holds the last 2 MiB.
        devserver::DevMediaStore::ChunkedUpload *open = server().media().openUpload(
            QString::fromLatin1(test::kAlice.id), QStringLiteral("resume.mp4"), size, 4 * kMiB);
        QVERIFY(open);
        // Chunks 0 and 2 are already stored, so only chunk1 is missing.
        open->chunks.insert(0, QByteArray(4 * kMiB, '\0'));
        open->chunks.insert(2, QByteArray(2 * kMiB, '\0'));

        QList<qint64> done;
        QStringList timeline;
        const ApiResponse answer = runTimed(
            api().uploadVideo(test::sparseFile(*m_dir, QStringLiteral("resume.mp4"), size),
                [&](qint64 sent, qint64 total) {
                    QCOMPARE(total, size);
                    done.append(sent);
                }),
            timeline);
        QCOMPARE(answer.statusCode, 200);
        // The init carries no upload id, yet the client sends only chunk1 and then completes.
        QCOMPARE(timeline, (QStringList { "init@0", "chunk1@0", "complete@0" }));
        // Progress starts at the 6 MiB the server already holds, then jumps to the full size after
        // chunk1.
        QCOMPARE(done, (QList<qint64> { 6 * kMiB, size }));
    }

    void sizeRefusalsOfTheServer_data()
    {
        QTest::addColumn<UploadCall>("call");
        QTest::addColumn<ServerSetup>("setup");
        QTest::addColumn<QString>("error");
        const UploadCall image
            = [](ApiService &api, const QString &p) { return api.uploadImage(p); };
        const UploadCall video
            = [](ApiService &api, const QString &p) { return api.uploadVideo(p); };
        const UploadCall audio
            = [](ApiService &api, const QString &p) { return api.uploadAudio(p); };
        // Lowers the server's media limits so that the 2000-byte test file is refused with 413.
        // The flag switches between a plain refusal page and a JSON detail.
        const auto lowLimits = [](bool plain) {
            return ServerSetup([plain](devserver::DevServer &s) {
                s.media().limits() = { 100, 1 * kMiB / 1024, 100, 100 };
                s.media().setPlainSizeRefusals(plain);
            });
        };
        // From a plain page, the client shows its own text for the kind of media: picture and
        // audio get different texts.
        QTest::newRow("picture, a proxy's page")
            << image << lowLimits(true) << "图片不能超过 10MB，请更换图片";
        QTest::newRow("audio, a proxy's page")
            << audio << lowLimits(true) << "文件超过大小限制，请压缩后再试";
        // A JSON detail that names MB is passed through as it stands, including the server's
        // rounded "0MB".
        QTest::newRow("video, the server's text naming MB")
            << video << lowLimits(false) << "文件大小超过限制（最大 0MB）";
        // A JSON detail that does not name MB is replaced by the client's own video text.
        QTest::newRow("video, the server's text without MB")
            << video << ServerSetup([](devserver::DevServer &s) {
                   s.answerNext(1, 413, R"({"detail":"too big"})", "application/json",
                       QStringLiteral("/veyra/api/upload/video"));
               })
            << "视频不能超过 60MB，请先裁剪或压缩";
    }
    void sizeRefusalsOfTheServer()
    {
        QFETCH(UploadCall, call);
        QFETCH(ServerSetup, setup);
        QFETCH(QString, error);
        setup(server());
        // The same 2000-byte file, named a.mp4, serves every kind of upload.
        const ApiResponse answer
            = test::await(call(api(), file(QStringLiteral("a.mp4"), QByteArray(2000, 'v'))));
        QCOMPARE(answer.statusCode, 413);
        QCOMPARE(test::errorOf(answer), error);
    }

    void noAnswerIsStatusZero()
    {
        QTemporaryDir profile;
        PreferenceStore store(profile.filePath(QStringLiteral("p.json")));
        // Points the app at port 9 on localhost, where no answer comes back, and loads that into
        // AppConfig.
        QVERIFY(store.setString(QStringLiteral("server_host"), QStringLiteral("127.0.0.1:9")));
        AppConfig::initFrom(store);
        const ApiResponse answer
            = test::await(api().uploadImage(file(QStringLiteral("a.png"), QByteArray(10, 'p'))));
        QCOMPARE(answer.statusCode, 0);
        // Only the prefix is checked, because the exact socket error text varies. The full text is
        // printed on failure.
        QVERIFY2(test::errorOf(answer).startsWith(QStringLiteral("网络错误：")),
            qPrintable(test::errorOf(answer)));
    }

    void contentTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("type");
        // Extensions are matched without regard to case, so ".M4V" maps to video/mp4.
        QTest::newRow("upper-case M4V") << "CLIP.M4V" << QByteArray("video/mp4");
        QTest::newRow("voice note") << "v.m4a" << QByteArray("audio/mp4");
        QTest::newRow("jpeg") << "p.jpeg" << QByteArray("image/jpeg");
        QTest::newRow("no extension") << "README" << QByteArray("application/octet-stream");
        // Neither a name without an extension nor a ".gz" one is recognised, and both fall back to
        // application/octet-stream.
        QTest::newRow("unknown") << "a.tar.gz" << QByteArray("application/octet-stream");
    }
    void contentTypes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, type);
        QCOMPARE(ApiService::_contentTypeFor(name), type);
    }
};

VEYRA_TEST_GUILESS_MAIN(TestApiUploads)
#include "tst_api_uploads.moc"
