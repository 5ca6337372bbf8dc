#pragma once

#include "screens/screen_context.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace veyra {

// Asks whether to sign out and, when the user confirms, signs out and starts again at the sign-in
// page while `page` is still shown.
QCoro::Task<> askToSignOut(QWidget *page, ScreenContext context);

} // namespace veyra
