#pragma once

#include "widgets/notice_host.h"

#include <QStringList>
#include <QWidget>

namespace veyra {

class Navigator;

// The root of every screen, filling the engine's view: the page stack with its overlays, and the
// notice area above them.
class VeyraApp : public QWidget
{
    Q_OBJECT

public:
    explicit VeyraApp(QWidget *parent = nullptr);

    Navigator *navigator() const { return m_navigator; }
    MessengerKey &messengerKey() { return m_messengerKey; }

private:
    Navigator *m_navigator;
    MessengerKey m_messengerKey;
};

// The application's entry point: gets the command-line arguments after the program name and
// puts the root application into the engine's view.
void appMain(const QStringList &arguments);

} // namespace veyra
