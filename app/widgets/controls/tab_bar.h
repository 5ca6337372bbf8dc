#pragma once

#include "widgets/count_badge.h"

#include <QAbstractButton>
#include <QList>
#include <QPointF>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QScrollArea;
class QStackedWidget;

namespace veyra {

// One tab: its text, an optional count badge after it, and the accent underline while current.
class TabButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TabButton(const QString &text, QWidget *parent = nullptr);

    void setBadge(int count, CountBadge::Form form = CountBadge::Form::Capped);
    int badge() const { return m_badge; }
    CountBadge::Form badgeForm() const { return m_badgeForm; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int m_badge = 0;
    CountBadge::Form m_badgeForm = CountBadge::Form::Capped;
};

// A row of tabs ("tab0", "tab1", ...), exactly one current. Scrolls sideways when the tabs do
// not fit.
class TabBar : public QWidget
{
    Q_OBJECT

public:
    explicit TabBar(QWidget *parent = nullptr);

    int addTab(const QString &text);
    void setTabText(int index, const QString &text);
    void setBadge(int index, int count, CountBadge::Form form = CountBadge::Form::Capped);
    int count() const { return int(m_tabs.size()); }
    TabButton *tab(int index) const { return m_tabs.value(index); }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QScrollArea *m_scroll;
    QHBoxLayout *m_row;
    QButtonGroup *m_group;
    QList<TabButton *> m_tabs;
    int m_current = -1;
};

// A tab bar above its pages ("tabPages"): a tab shows its page, and a sideways drag across the
// pages past a third of their width goes to the next or previous one.
class TabPages : public QWidget
{
    Q_OBJECT

public:
    explicit TabPages(QWidget *parent = nullptr);

    // The pages take the page.
    int addPage(QWidget *page, const QString &title);
    TabBar *tabBar() const { return m_bar; }
    QWidget *page(int index) const;
    int currentIndex() const { return m_bar->currentIndex(); }
    void setCurrentIndex(int index) { m_bar->setCurrentIndex(index); }

Q_SIGNALS:
    void currentChanged(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TabBar *m_bar;
    QStackedWidget *m_stack;
    bool m_dragging = false;
    QPointF m_dragStart;
};

} // namespace veyra
