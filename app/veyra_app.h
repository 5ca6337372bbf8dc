#pragma once

#include <QStringList>
#include <QWidget>

class QStackedWidget;

namespace veyra {

// The root of every screen, filling the engine's view.
class VeyraApp : public QWidget
{
    Q_OBJECT

public:
    explicit VeyraApp(QWidget *parent = nullptr);

private:
    QStackedWidget *m_pages;
};

// The application's entry point: gets the command-line arguments after the program name and
// puts the root application into the engine's view.
void appMain(const QStringList &arguments);

} // namespace veyra
