#pragma once

#include "widgets/multi_line_field.h"

namespace veyra {

// The console's plain multi-line input, as high as the given number of lines at the theme's
// body line height.
class AdminTextArea : public VeyTextEdit
{
    Q_OBJECT

public:
    AdminTextArea(const QString &hint, int lines, QWidget *parent = nullptr);

private:
    void fitHeight();

    int m_lines;
};

} // namespace veyra
