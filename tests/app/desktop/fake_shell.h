/*
 * Writes a bash script that plays PowerShell for tests and reads back what each run recorded. The
 * constructor writes the script: it first records the run in the next free run folder and then
 * runs the given commands. runs() walks the run folders in order and turns each one back into a
 * Run. Files a run did not write read as empty.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace veyra::test {

// A program that stands where PowerShell would, written as a shell script. Every run leaves a
// folder "run-<n>" under the record folder holding its arguments, the toast variables of its
// environment and a copy of the script it was handed; then the given commands run.
class FakeShell
{
public:
    // One run's record. arguments hold one entry per line, and hasTitle tells an unset VEYRA_TITLE
    // from an empty one.
    struct Run
    {
        QStringList arguments;
        QString mode, title, body, launch, aumid, exe;
        bool hasTitle = false;
        QByteArray script;
    };

    FakeShell(const QString &folder, const QString &commands)
        : m_folder(folder)
        , m_program(folder + QStringLiteral("/fake-powershell"))
    {
        QDir().mkpath(folder);
        // Run folders are numbered by counting the ones that already exist, so they go run-0,
        // run-1 and so on. Every %1 in the script becomes the folder, and printf's %s is left
        // alone by arg(). The script copied is the file named by the eighth argument.
        const QString text = QStringLiteral(R"(#!/bin/bash
n=$(ls -d "%1"/run-* 2>/dev/null | wc -l)
r="%1/run-$n"
mkdir "$r"
printf '%s\n' "$@" > "$r/args"
printf '%s' "$VEYRA_MODE" > "$r/mode"
printf '%s' "$VEYRA_TITLE" > "$r/title"
printf '%s' "$VEYRA_BODY" > "$r/body"
printf '%s' "$VEYRA_LAUNCH" > "$r/launch"
printf '%s' "$VEYRA_AUMID" > "$r/aumid"
printf '%s' "$VEYRA_EXE" > "$r/exe"
printf '%s' "${VEYRA_TITLE+set}" > "$r/has-title"
cp "$8" "$r/script"
)")
                                 .arg(folder)
            + commands + QLatin1Char('\n');
        QFile file(m_program);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        file.close();
        // Owner-only rights, including execute, so the program can be started directly.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    const QString &program() const { return m_program; }

    QList<Run> runs() const
    {
        QList<Run> runs;
        // Stops at the first missing number, so a gap hides any later runs.
        for (int n = 0;; ++n) {
            const QString dir = m_folder + QStringLiteral("/run-") + QString::number(n);
            if (!QDir(dir).exists())
                return runs;
            Run run;
            run.arguments
                = QString::fromUtf8(read(dir, "args")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            run.mode = QString::fromUtf8(read(dir, "mode"));
            run.title = QString::fromUtf8(read(dir, "title"));
            run.body = QString::fromUtf8(read(dir, "body"));
            run.launch = QString::fromUtf8(read(dir, "launch"));
            run.aumid = QString::fromUtf8(read(dir, "aumid"));
            run.exe = QString::fromUtf8(read(dir, "exe"));
            // The shell wrote "set" only when the variable existed, even if it was empty.
            run.hasTitle = read(dir, "has-title") == "set";
            run.script = read(dir, "script");
            runs.append(run);
        }
    }

    QStringList modes() const
    {
        QStringList modes;
        for (const Run &run : runs())
            modes << run.mode;
        return modes;
    }

private:
    static QByteArray read(const QString &dir, const char *name)
    {
        QFile file(dir + QLatin1Char('/') + QLatin1String(name));
        // A missing or unreadable file reads as empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_folder;
    QString m_program;
};

} // namespace veyra::test
