#pragma once

#include "screens/chat/export/export_save_port.h"

namespace veyra {

// The save dialog of the system, opened window-modal without a loop of its own.
class ExportFileDialog final : public ExportSavePort
{
public:
    QCoro::Task<std::optional<QString>> chooseSavePath(
        QWidget *context, QString suggestedName, QString format) override;
};

} // namespace veyra
