#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;

namespace veyra {

class AppStores;
class SpinnerButton;

// Where a signed-in start lands: names the signed-in account and offers to sign out.
class SignedInPage : public QWidget
{
    Q_OBJECT

public:
    explicit SignedInPage(AppStores &stores, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showAccount();
    QCoro::Task<> signOut();
    void applyLook();

    AppStores &m_stores;
    QLabel *m_name;
    QLabel *m_loginId;
    SpinnerButton *m_signOut;
    bool m_applying = false;
    bool m_painted = false;
};

} // namespace veyra
