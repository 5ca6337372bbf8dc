// Not a test: shows widget kit B under a real display in the light and dark themes and at the
// largest text size, and saves a screenshot of each to look at.

#include "gallery_kit_b.h"
#include "theme/font_files.h"
#include "theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <QWidget>

using namespace veyra;

namespace {

VeyThemeData themeOf(Brightness brightness, int level)
{
    const double lineHeight = VeyTheme::lineHeightOf(level);
    return brightness == Brightness::Dark ? VeyTheme::_buildDarkTheme({}, lineHeight)
                                          : VeyTheme::_buildLightTheme({}, lineHeight);
}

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
    VeyTheme::prepareApplication();
    VeyFontFiles::setDirectory(QStringLiteral(VEYRA_DATA_DIR "/fonts"));
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath());
    QDir().mkpath(out.path());

    QWidget *page = gallery::buildKitBPage();
    page->setWindowTitle(QStringLiteral("widget kit B"));
    VeyTheme::apply(page, themeOf(Brightness::Light, VeyTheme::kDefaultFontSizeLevel), 1.0);
    page->move(0, 0);
    page->resize(1200, 900);
    page->show();

    // The same page, never rebuilt, is switched to dark and then to the largest text size.
    QTimer::singleShot(600, &app, [&] {
        save(page, out.filePath(QStringLiteral("kit_b_light.png")));
        VeyTheme::apply(page, themeOf(Brightness::Dark, VeyTheme::kDefaultFontSizeLevel), 1.0);
        QTimer::singleShot(400, &app, [&] {
            save(page, out.filePath(QStringLiteral("kit_b_dark.png")));
            const int largest = int(VeyTheme::fontSizeLevels().size()) - 1;
            VeyTheme::apply(
                page, themeOf(Brightness::Light, largest), VeyTheme::textScaleOf(largest));
            QTimer::singleShot(400, &app, [&, largest] {
                save(page, out.filePath(QStringLiteral("kit_b_light_largest.png")));
                VeyTheme::apply(
                    page, themeOf(Brightness::Dark, largest), VeyTheme::textScaleOf(largest));
                QTimer::singleShot(400, &app, [&] {
                    save(page, out.filePath(QStringLiteral("kit_b_dark_largest.png")));
                    delete page;
                    app.quit();
                });
            });
        });
    });
    return app.exec();
}
