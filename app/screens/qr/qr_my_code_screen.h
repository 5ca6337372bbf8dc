#pragma once

#include "screens/screen_context.h"

#include <QWidget>

class QVBoxLayout;

namespace veyra {

class PageFrame;

// The signed-in user's own code: a card with the avatar letter, the name, the login id and the
// code of the user link that others scan to add the user. Empty without a signed-in user.
class QrMyCodeScreen : public QWidget
{
    Q_OBJECT

public:
    explicit QrMyCodeScreen(const ScreenContext &context);

    // Logical pixels of the code's dark modules and of the white quiet margin around them.
    static constexpr int kCodeSide = 220;
    static constexpr int kCodeMargin = 8;

private:
    void redraw();
    void retranslate();

    ScreenContext m_context;
    PageFrame *m_frame;
    QVBoxLayout *m_column = nullptr;
};

} // namespace veyra
