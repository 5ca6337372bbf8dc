#pragma once

#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;

namespace veyra {

class SpinnerButton;

// Where a signed-in start lands: names the signed-in account and offers to sign out.
class SignedInPage : public QWidget
{
    Q_OBJECT

public:
    explicit SignedInPage(const ScreenContext &context, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showAccount();
    QCoro::Task<> signOut();
    void retranslate();

    ScreenContext m_context;
    QLabel *m_name;
    QLabel *m_loginId;
    SpinnerButton *m_signOut;
    bool m_painted = false;
};

} // namespace veyra
