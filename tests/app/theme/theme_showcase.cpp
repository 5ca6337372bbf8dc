// Shows both themes on a sample of widgets and saves screenshots, for a person to look at:
//   xvfb-run -s "-screen 0 1400x900x24" theme_showcase <output folder>
#include "chat_appearance/chat_appearance_surface.h"
#include "theme/font_files.h"
#include "theme/line_height.h"
#include "theme/text_label.h"
#include "theme/theme.h"
#include "theme/theme_cross_fade.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace veyra;

namespace {

// Two bubbles drawn the way the chat view will: colours from the surface at their place.
class BubbleSample : public QWidget
{
public:
    using QWidget::QWidget;
    // Room for two 36-pixel bubbles, one above the other, with 8-pixel margins.
    QSize sizeHint() const override { return { 320, 96 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Colours come from ChatSurface::of, so under a night-ink backdrop they are the dark set
        // even in a light page.
        const ChatSurfaceColors &c = ChatSurface::of(this);
        // The backdrop is the nearest enclosing surface's, or the default one when there is none.
        const ChatBackdrop backdrop = ChatSurface::enclosing(this)
            ? ChatSurface::enclosing(this)->backdrop()
            : ChatBackdrop {};
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The fill takes the backdrop's colour for the brightness in effect at this widget.
        p.fillRect(rect(), backdrop.colorFor(VeyTheme::brightnessAt(this)));
        p.setPen(Qt::NoPen);
        p.setBrush(c.bubbleOther);
        // The other party's bubble sits at the top left and the own bubble below it at the right
        // edge. Each text rectangle starts 12 pixels inside its bubble.
        p.drawRoundedRect(QRectF(8, 8, 180, 36), 12, 12);
        p.setBrush(c.bubbleMine);
        p.drawRoundedRect(QRectF(width() - 188, 52, 180, 36), 12, 12);
        p.setPen(c.text);
        p.drawText(QRectF(20, 8, 168, 36), Qt::AlignVCenter, QStringLiteral("你好，今天下午见？"));
        p.setPen(c.textOnMine);
        p.drawText(
            QRectF(width() - 176, 52, 168, 36), Qt::AlignVCenter, QStringLiteral("好的，三点钟 ☕"));
    }
};

// Builds one column shaped like a screen: an app bar, a card with fields, check boxes, body text
// and a multi-line note, buttons of three roles, a divider, a chat surface holding a BubbleSample,
// a notice and a bottom navigation bar. Widgets are only tagged with roles; the caller applies a
// theme to the returned pane. The pane owns every widget through its layouts.
QWidget *samplePane(const QString &title, const ChatBackdrop &backdrop)
{
    auto *pane = new QWidget;
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *appBar = new QFrame;
    VeyTheme::setRole(appBar, VeyRole::AppBar);
    auto *barLayout = new QHBoxLayout(appBar);
    auto *barTitle = new QLabel(title);
    VeyTheme::setRole(barTitle, VeyRole::AppBarTitle);
    barLayout->addWidget(barTitle);
    barLayout->addStretch();
    layout->addWidget(appBar);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(16, 0, 16, 0);
    contentLayout->setSpacing(12);

    auto *section = new QFrame;
    VeyTheme::setRole(section, VeyRole::SectionCard);
    auto *sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(16, 16, 16, 16);
    auto *label = new QLabel(QStringLiteral("服务器地址"));
    VeyTheme::setRole(label, VeyRole::FieldLabel);
    auto *field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("例如 chat.example.com"));
    auto *filled = new QLineEdit(QStringLiteral("文字 Text 123"));
    sectionLayout->addWidget(label);
    sectionLayout->addWidget(field);
    sectionLayout->addWidget(filled);
    auto *checked = new QCheckBox(QStringLiteral("记住密码"));
    checked->setChecked(true);
    sectionLayout->addWidget(checked);
    sectionLayout->addWidget(new QCheckBox(QStringLiteral("自动登录")));
    sectionLayout->addWidget(new VeyTextLabel(
        QStringLiteral("正文：霞鹜文楷与思源宋体。Body text,\n第二行随字号的行高。")));
    auto *note = new QTextEdit;
    note->setPlainText(QStringLiteral("多行输入框\n第二行"));
    note->setFixedHeight(120);
    // The note's line height follows the theme instead of staying fixed.
    VeyLineHeight::follow(note);
    sectionLayout->addWidget(note);
    contentLayout->addWidget(section);

    contentLayout->addWidget(new QPushButton(QStringLiteral("登录")));
    auto *buttons = new QHBoxLayout;
    auto *textButton = new QPushButton(QStringLiteral("忘记密码"));
    VeyTheme::setRole(textButton, VeyRole::TextButton);
    auto *outlined = new QPushButton(QStringLiteral("注册"));
    VeyTheme::setRole(outlined, VeyRole::OutlinedButton);
    buttons->addWidget(textButton);
    buttons->addWidget(outlined);
    contentLayout->addLayout(buttons);

    auto *divider = new QFrame;
    VeyTheme::setRole(divider, VeyRole::Divider);
    contentLayout->addWidget(divider);

    // The backdrop is set on the surface, not on BubbleSample, which reads it back through
    // ChatSurface::enclosing.
    auto *surface = new ChatSurface;
    surface->setBackdrop(backdrop);
    auto *surfaceLayout = new QVBoxLayout(surface);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    surfaceLayout->addWidget(new BubbleSample);
    contentLayout->addWidget(surface);

    auto *notice = new QLabel(QStringLiteral("聊天背景已更新"));
    VeyTheme::setRole(notice, VeyRole::Notice);
    contentLayout->addWidget(notice);
    layout->addWidget(content);
    layout->addStretch();

    auto *nav = new QFrame;
    VeyTheme::setRole(nav, VeyRole::NavigationBar);
    auto *navLayout = new QHBoxLayout(nav);
    // Four navigation items, each checkable.
    for (const QString &name : { QStringLiteral("消息"), QStringLiteral("联系人"),
             QStringLiteral("群组"), QStringLiteral("我") }) {
        auto *item = new QToolButton;
        item->setText(name);
        item->setCheckable(true);
        // Only the first item starts checked, so both states show.
        item->setChecked(name == QStringLiteral("消息"));
        VeyTheme::setRole(item, VeyRole::NavigationItem);
        navLayout->addWidget(item);
    }
    layout->addWidget(nav);
    return pane;
}

// grabWindow with window id 0 captures the screen itself over the window's rectangle, which is why
// main places the window at the origin. The result of save is not checked.
void save(QWidget *window, const QString &path)
{
    window->screen()
        ->grabWindow(0, window->x(), window->y(), window->width(), window->height())
        .save(path);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The application is prepared, and the font folder set, before any widget or theme is built.
    VeyTheme::prepareApplication();
    VeyFontFiles::setDirectory(QStringLiteral(VEYRA_DATA_DIR "/fonts"));
    // The first argument names the output folder, else the system temporary folder; mkpath creates
    // it if missing.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath());
    QDir().mkpath(out.path());

    // Left: light, default font, standard size. Middle: dark, the same. Right: light, WenKai,
    // the largest size and the night-ink backdrop, so the chat colours turn dark in a light page;
    // it then fades to dark.
    QWidget window;
    window.setWindowTitle(QStringLiteral("theme showcase"));
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QWidget *light = samplePane(QStringLiteral("浅色 · 默认字体"), {});
    QWidget *dark = samplePane(QStringLiteral("深色 · 默认字体"), {});
    QWidget *wenkai = samplePane(QStringLiteral("浅色 · 霞鹜文楷 · 超大"),
        { .preset = QStringLiteral("dark_ink"), .imagePath = std::nullopt });
    for (QWidget *pane : { light, dark, wenkai }) {
        // Each pane fills its own background, so the three themes' window colours sit side by
        // side.
        pane->setAutoFillBackground(true);
        row->addWidget(pane);
    }
    // The left and middle panes get their themes directly, with the default family, line height
    // level 1 and text scale 1.0. They differ only in brightness.
    VeyTheme::apply(light, VeyTheme::_buildLightTheme({}, VeyTheme::lineHeightOf(1)), 1.0);
    VeyTheme::apply(dark, VeyTheme::_buildDarkTheme({}, VeyTheme::lineHeightOf(1)), 1.0);
    // The right pane goes through ThemeCrossFade, so its later switch to dark is faded. It starts
    // light, with WenKai at level 3 for both line height and text scale.
    auto *fade = new ThemeCrossFade(wenkai);
    fade->apply(VeyTheme::_buildLightTheme(VeyTheme::kFamilyWenKai, VeyTheme::lineHeightOf(3)),
        VeyTheme::textScaleOf(3));
    // At the origin the screen grab in save lines up with the window.
    window.move(0, 0);
    window.resize(1380, 860);
    window.show();

    // The 500 ms wait lets the window show and paint before the first picture. The lambdas capture
    // main's locals by reference; these stay alive because app.exec() returns only after
    // app.quit().
    QTimer::singleShot(500, &app, [&] {
        save(&window, out.filePath(QStringLiteral("theme_showcase.png")));
        // Switch the right pane to dark and take a picture halfway through the fade.
        fade->apply(VeyTheme::_buildDarkTheme(VeyTheme::kFamilyWenKai, VeyTheme::lineHeightOf(3)),
            VeyTheme::textScaleOf(3));
        // Half the fade duration after the dark apply gives the midway picture. A full duration
        // after that, 1.5 durations in all, the fade is done.
        QTimer::singleShot(VeyTheme::kFadeDuration / 2, &app, [&] {
            save(&window, out.filePath(QStringLiteral("theme_fade_midway.png")));
            QTimer::singleShot(VeyTheme::kFadeDuration, &app, [&] {
                save(&window, out.filePath(QStringLiteral("theme_fade_done.png")));
                app.quit();
            });
        });
    });
    return app.exec();
}
