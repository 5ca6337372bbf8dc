#pragma once

#include "widgets/multi_line_field.h"

namespace veyra {

// The console's plain multi-line input, as high as the given number of lines. It lays out only
// the lines in sight: a list pasted in may run to thousands of lines.
class AdminTextArea : public VeyPlainTextEdit
{
    Q_OBJECT

public:
    AdminTextArea(const QString &hint, int lines, QWidget *parent = nullptr);

private:
    void fitHeight();

    int m_lines;
};

} // namespace veyra
