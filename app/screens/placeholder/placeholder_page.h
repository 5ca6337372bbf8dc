#pragma once

#include "screens/screen_context.h"

#include <QWidget>

namespace veyra {

// Stands where a page that is not yet part of the program will be, so that every entry that
// opens it already leads somewhere: a bar with the page's name and a way back.
class PlaceholderPage : public QWidget
{
    Q_OBJECT

public:
    PlaceholderPage(const ScreenContext &context, const QString &name, QWidget *parent = nullptr);

    QString name() const { return m_name; }

private:
    ScreenContext m_context;
    QString m_name;
};

} // namespace veyra
