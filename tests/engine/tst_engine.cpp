#include "engine/engine.h"
#include "engine/method_channel.h"
#include "support/await.h"

#include <QTest>
#include <QWidget>

using namespace veyra;
using namespace veyra::engine;

class TestEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void channelWithoutHandlerFailsWithMissingPlugin()
    {
        const MethodChannel channel(QStringLiteral("com.veymsg.app/badge"));
        try {
            test::await(channel.invoke(QStringLiteral("setCount"), 3));
            QFAIL("expected MissingPluginException");
        } catch (const MissingPluginException &e) {
            QCOMPARE(e.channel(), QStringLiteral("com.veymsg.app/badge"));
            QCOMPARE(e.method(), QStringLiteral("setCount"));
        }
    }

    void handlerAnswersUntilRemoved()
    {
        const MethodChannel channel(QStringLiteral("test/echo"));
        channel.setMethodCallHandler(
            [](const QString &method, const QVariant &arguments) -> QCoro::Task<QVariant> {
                co_return QVariant(method + QLatin1Char(':') + arguments.toString());
            });
        // A second object of the same name reaches the same handler.
        QCOMPARE(test::await(MethodChannel(QStringLiteral("test/echo"))
                                 .invoke(QStringLiteral("ping"), QStringLiteral("x")))
                     .toString(),
            QStringLiteral("ping:x"));
        channel.setMethodCallHandler({});
        QVERIFY(!channel.hasHandler());
        QVERIFY_THROWS_EXCEPTION(
            MissingPluginException, test::await(channel.invoke(QStringLiteral("ping"))));
    }

    void registrarIsKeyedByPluginName()
    {
        QWidget view;
        Engine engine(EngineProject {}, &view);
        QCOMPARE(Engine::instance(), &engine);
        PluginRegistrar *tray = engine.registrarForPlugin(QStringLiteral("tray"));
        QCOMPARE(engine.registrarForPlugin(QStringLiteral("tray")), tray);
        QVERIFY(engine.registrarForPlugin(QStringLiteral("window")) != tray);
        QCOMPARE(tray->view(), &view);
        QVERIFY(!engine.plugin(QStringLiteral("tray")));
        QObject implementation;
        tray->publish(&implementation);
        QCOMPARE(engine.plugin(QStringLiteral("tray")), &implementation);
        QVERIFY(!engine.plugin(QStringLiteral("unknown")));
    }

    void postFrameCallbackRunsOnceAfterAFrameOfAHiddenView()
    {
        QWidget view;
        Engine engine(EngineProject {}, &view);
        int calls = 0;
        engine.addPostFrameCallback([&] { ++calls; });
        QCOMPARE(calls, 0);
        QVERIFY(test::waitUntil([&] { return calls == 1; }));
        engine.scheduleFrame();
        QTest::qWait(20);
        QCOMPARE(calls, 1);
    }

    void runFailsForAMissingLibrary()
    {
        QWidget view;
        EngineProject project = EngineProject::fromDataFolder(QStringLiteral("/nonexistent/data"));
        QVERIFY(project.applicationLibraryPath.endsWith(QLatin1String("data/app.so")));
        Engine engine(project, &view);
        QVERIFY(!engine.run());
        QVERIFY(!engine.errorString().isEmpty());
    }
};

QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
