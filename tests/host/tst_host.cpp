#include "host/command_line.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace veyra;

class TestHost : public QObject
{
    Q_OBJECT

private:
    // A copy of the program in a fresh folder, optionally with an application library beside it.
    QString installProgram(const QTemporaryDir &dir, bool withApp)
    {
        const QString program = dir.filePath(QStringLiteral("veyra"));
        if (!QFile::copy(QStringLiteral(VEYRA_HOST_PROGRAM), program))
            return {};
        QFile::setPermissions(program, QFile::permissions(QStringLiteral(VEYRA_HOST_PROGRAM)));
        if (withApp) {
            QDir(dir.path()).mkpath(QStringLiteral("data"));
            QFile::copy(
                QStringLiteral(VEYRA_PROBE_APP), dir.filePath(QStringLiteral("data/app.so")));
        }
        return program;
    }

    int run(const QString &program, const QStringList &arguments, const QString &probeOut)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VEYRA_PROBE_OUT"), probeOut);
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        if (!process.waitForFinished(60000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

private Q_SLOTS:
    void missingApplicationLibraryExitsWithOne()
    {
        QTemporaryDir dir;
        const QString program = installProgram(dir, false);
        QVERIFY(!program.isEmpty());
        QCOMPARE(run(program, {}, dir.filePath(QStringLiteral("args.json"))), 1);
    }

    void entryPointReceivesTheArgumentsUnchanged_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList {};
        QTest::newRow("protocol command")
            << QStringList { QStringLiteral("--deeplink"), QStringLiteral("veyra://chat/42") };
        QTest::newRow("blanks and non-ASCII") << QStringList { QStringLiteral(" spaced  out "),
            QStringLiteral("群聊 🙂"), QString() };
    }

    void entryPointReceivesTheArgumentsUnchanged()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        const QString program = installProgram(dir, true);
        QVERIFY(!program.isEmpty());
        const QString out = dir.filePath(QStringLiteral("args.json"));
        QCOMPARE(run(program, arguments, out), 0);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray received = QJsonDocument::fromJson(file.readAll()).array();
        QStringList texts;
        for (const auto &value : received)
            texts.append(value.toString());
        QCOMPARE(texts, arguments);
    }

    void invalidUtf8ArgumentBecomesEmptyInPlace()
    {
        const char *argv[] = { "veyra", "first", "bad\xff\xfe", "\xed\xa0\x80", "last" };
        const auto arguments = host::collectCommandLineArguments(5, argv);
        QCOMPARE(arguments, (std::vector<std::string> { "first", "", "", "last" }));
        QVERIFY(host::collectCommandLineArguments(1, argv).empty());
    }
};

QTEST_GUILESS_MAIN(TestHost)
#include "tst_host.moc"
