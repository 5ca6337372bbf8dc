#pragma once

class QWidget;

namespace veyra {

// Shows the widget's text in the system's fixed-pitch family, at the size its role gives, and
// keeps it so across theme and font changes.
void useMonospace(QWidget *widget);

} // namespace veyra
