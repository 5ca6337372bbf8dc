#pragma once

#include "widgets/completion.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace veyra {

// Something modal drawn inside the window: a dimmed backdrop over everything beneath and a
// panel on it. It is awaited, never run in a loop of its own: open() answers a task that
// completes when the overlay closes, with its answer, or none when it was dismissed.
//
// Escape and a press on the backdrop dismiss it while it is dismissible. The overlay deletes
// itself once closed; read the answer, not the overlay, after the await.
//
// While open it holds the keyboard: focus stays inside it (Tab cycles through its controls),
// no key or shortcut reaches the page beneath, and focus returns to where it was once it closes.
class ModalOverlay : public QWidget
{
    Q_OBJECT

public:
    ~ModalOverlay() override;

    // Shows the overlay on the navigator of `context`, belonging to the page that holds
    // `context` (so it goes when that page goes). Without a context, or with one outside every
    // page, it lies on the root navigator and belongs to no page. With no navigator at all it
    // is dismissed at once.
    QCoro::Task<std::optional<QVariant>> open(QWidget *context);

    // Closes with an answer.
    void finish(const QVariant &answer);
    // Closes without an answer.
    void dismiss();
    bool isFinished() const { return m_finished; }

    bool isDismissible() const { return m_dismissible; }
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }

    QWidget *panel() const { return m_panel; }

protected:
    explicit ModalOverlay(QWidget *parent = nullptr);

    // Called once by the subclass's constructor.
    void setPanel(QWidget *panel);
    // Where the panel lies in the overlay's rectangle, for the overlay's current size.
    virtual QRect panelGeometry() const = 0;
    // Takes the sizes and fonts of the theme in force; called when opened and on every theme
    // change. Ends by placing the panel again.
    virtual void applyTheme();
    // Called once the overlay is shown on its navigator.
    virtual void opened() { }
    // The widget that gets the keyboard focus when the overlay opens.
    virtual QWidget *initialFocus() const { return m_panel; }
    void placePanel();

    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void closeWith(const std::optional<QVariant> &answer);
    // Focus that wandered out of the overlay while it is the top one comes back.
    void holdFocus(QWidget *now);
    QList<QWidget *> focusChain() const;

    QWidget *m_panel = nullptr;
    Completion<std::optional<QVariant>> m_done;
    bool m_dismissible = true;
    bool m_finished = false;
    bool m_applyingTheme = false;
    QPointer<QWidget> m_returnFocus;
};

} // namespace veyra
