/*
 * Exercises the engine layer. MethodChannel objects reach a handler that is looked up by channel
 * name and throw MissingPluginException when none is set. Engine hands out one PluginRegistrar per
 * plugin name and passes top-level events to the registrars' delegates. The tests also cover
 * post-frame callbacks and the checks that loading the application library makes before it runs.
 * Each Engine test builds its own widget and engine, and the engine reports itself as
 * Engine::instance().
 */
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "support/await.h"
#include "support/settle.h"
#include "support/suite.h"

#include <QCloseEvent>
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
        // No handler is ever set on this name, so the call fails at once.
        const MethodChannel channel(QStringLiteral("com.veymsg.app/badge"));
        try {
            // The exception escapes the awaited task, so it is caught here and not inside the
            // coroutine.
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
                // The reply joins the method and argument, so "ping" with "x" gives "ping:x".
                co_return QVariant(method + QLatin1Char(':') + arguments.toString());
            });
        // A second object of the same name reaches the same handler.
        QCOMPARE(test::await(MethodChannel(QStringLiteral("test/echo"))
                                 .invoke(QStringLiteral("ping"), QStringLiteral("x")))
                     .toString(),
            QStringLiteral("ping:x"));
        // An empty handler removes the existing one, and later calls fail the same way as on a
        // channel that never had one.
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
        // Asking again by the same name returns the same registrar.
        QCOMPARE(engine.registrarForPlugin(QStringLiteral("tray")), tray);
        QVERIFY(engine.registrarForPlugin(QStringLiteral("window")) != tray);
        QCOMPARE(tray->view(), &view);
        // A plugin name maps to an object only after its registrar has published one.
        QVERIFY(!engine.plugin(QStringLiteral("tray")));
        QObject implementation;
        tray->publish(&implementation);
        QCOMPARE(engine.plugin(QStringLiteral("tray")), &implementation);
        QVERIFY(!engine.plugin(QStringLiteral("unknown")));
    }

    void topLevelEventsReachDelegatesInRegistrationOrderUntilOneHandlesThem()
    {
        QWidget view;
        Engine engine(EngineProject {}, &view);
        QStringList seen;
        engine.registrarForPlugin(QStringLiteral("first"))->addTopLevelEventDelegate([&](QEvent *) {
            seen.append(QStringLiteral("first"));
            return false;
        });
        engine.registrarForPlugin(QStringLiteral("second"))
            ->addTopLevelEventDelegate([&](QEvent *e) {
                seen.append(QStringLiteral("second"));
                // Only a close event is handled here, and returning true stops the chain.
                return e->type() == QEvent::Close;
            });
        engine.registrarForPlugin(QStringLiteral("third"))->addTopLevelEventDelegate([&](QEvent *) {
            seen.append(QStringLiteral("third"));
            return false;
        });
        // Plugin names are listed in the order their registrars were first requested.
        QCOMPARE(engine.pluginNames(),
            (QStringList {
                QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third") }));

        QCloseEvent close;
        QVERIFY(engine.handleTopLevelEvent(&close));
        // The close event stopped at the second delegate, so the third never saw it.
        QCOMPARE(seen, (QStringList { QStringLiteral("first"), QStringLiteral("second") }));
        seen.clear();
        QEvent show(QEvent::Show);
        QVERIFY(!engine.handleTopLevelEvent(&show));
        // No delegate handles a show event, so all three run and the engine reports it unhandled.
        QCOMPARE(seen.size(), 3);
    }

    void postFrameCallbackRunsOnceAfterAFrameOfAHiddenView()
    {
        QWidget view;
        Engine engine(EngineProject {}, &view);
        int calls = 0;
        engine.addPostFrameCallback([&] { ++calls; });
        QCOMPARE(calls, 0);
        // The view is never shown, yet a frame still comes and runs the callback.
        QVERIFY(test::waitUntil([&] { return calls == 1; }));
        engine.scheduleFrame();
        // A later frame does not run the callback again, because it was removed after its first
        // run.
        QVERIFY(test::settle());
        QCOMPARE(calls, 1);
    }

    void runFailsForAMissingLibrary()
    {
        QWidget view;
        EngineProject project = EngineProject::fromDataFolder(QStringLiteral("/nonexistent/data"));
        // The library path is derived from the data folder, even when that folder does not exist.
        QVERIFY(project.applicationLibraryPath.endsWith(QLatin1String("data/app.so")));
        Engine engine(project, &view);
        QVERIFY(!engine.load());
        QVERIFY(!engine.errorString().isEmpty());
    }

    // A bare name would let the loader search the working folder and the library path.
    void runRefusesARelativeLibraryPath()
    {
        QWidget view;
        EngineProject project;
        project.applicationLibraryPath = QStringLiteral("data/app.so");
        Engine engine(project, &view);
        QVERIFY(!engine.load());
        // The refusal is reported before any attempt to load the library.
        QVERIFY(engine.errorString().contains(QLatin1String("not absolute")));
    }
};

// Starts the test with a GUI application, which the QWidget views in these tests need.
VEYRA_TEST_MAIN(TestEngine)
#include "tst_engine.moc"
