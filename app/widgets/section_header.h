#pragma once

#include <QLabel>

namespace veyra {

// A section title: a small bold caption above its card.
class SectionHeader : public QLabel
{
    Q_OBJECT

public:
    explicit SectionHeader(const QString &title, QWidget *parent = nullptr);

private:
    void applyLook();
};

} // namespace veyra
