#pragma once

class QScrollArea;
class QString;
class QWidget;

namespace veyra {

// A frameless scroll area that scrolls `content` only up and down, with the page's background
// showing through both.
QScrollArea *seeThroughScrollArea(const QString &objectName, QWidget *content);

} // namespace veyra
