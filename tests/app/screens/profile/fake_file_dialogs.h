#pragma once

#include "engine/plugins/file_dialog_plugin.h"

#include <QStringList>

namespace veyra::test {

// Answers every file choice with what the test set, and counts the choices made.
class FakeFileDialogs final : public engine::FileDialogPlugin
{
public:
    using FileDialogPlugin::FileDialogPlugin;

    QStringList answer;
    int opened = 0;

    QCoro::Task<QStringList> openFiles(QString, QList<engine::FileTypeFilter>, bool) override
    {
        ++opened;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> saveFile(
        QString, QString, QList<engine::FileTypeFilter>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> pickFolder(QString) override { co_return std::nullopt; }
};

} // namespace veyra::test
