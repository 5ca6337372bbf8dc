#pragma once

#include "models/contact_model.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace veyra {

class Avatar;
class MediaPictureLoader;

// One row under the search field: avatar, name, "ID: " and the login id, and one button, which
// is the row's only action.
class SearchResultRow : public QWidget
{
    Q_OBJECT

public:
    SearchResultRow(MediaPictureLoader &pictures, const ContactModel &contact, bool isFriend,
        QWidget *parent = nullptr);

    // The nickname, else the login id.
    static QString nameOf(const ContactModel &contact);

    ContactModel contact() const { return m_contact; }
    bool isFriend() const { return m_isFriend; }
    QPushButton *button() const { return m_button; }

Q_SIGNALS:
    void actionClicked();

private:
    void retranslate();

    ContactModel m_contact;
    bool m_isFriend;
    QPushButton *m_button;
};

} // namespace veyra
