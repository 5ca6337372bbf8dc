/*
 * Handles the appearance part of the settings screen: dark mode, font family, text size, chat
 * background and language. Each picker builds a bottom sheet, either from ChoiceRow widgets
 * through choiceSheet or from SheetOptions rows. It waits for the chosen value and passes it to a
 * setter only while the page is still shown. Setters change the screen's own field and redraw
 * first. They then hand the value to the display store, the preference store or the backdrop
 * store, and report a store failure without taking back what is shown. The background sheet mixes
 * colour presets with two special values that lead to picking or removing an own image.
 */
#include "chat_appearance/chat_appearance_store.h"
#include "providers/display_choices.h"
#include "screens/root/program_services.h"
#include "screens/root/store_access.h"
#include "screens/root/system_services.h"
#include "screens/settings/choice_row.h"
#include "screens/settings/settings_labels.h"
#include "screens/settings/settings_screen.h"
#include "theme/readable_color.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/preference_store.h"
#include "widgets/bottom_sheet.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/still_shown.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace veyra {

namespace {

// The preference key under which the dark-mode choice is stored.
const QString kAppearanceDarkModeKey = QStringLiteral("settings_dark_mode");
// Background sheet rows that are no preset.
const QString kOwnImage = QStringLiteral(":image");
// Offered only while an own image is set.
const QString kRemoveImage = QStringLiteral(":remove");

// A sheet whose content is the rows; a tapped row closes it with the row's value.
BottomSheet *choiceSheet(const QString &title, const QList<QPair<QVariant, ChoiceRow *>> &rows)
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Filled once the sheet exists, after the rows are already connected; a destroyed sheet reads
    // as null, so a late click finishes nothing.
    const auto sheetOf = std::make_shared<QPointer<BottomSheet>>();
    for (const auto &[value, row] : rows) {
        column->addWidget(row);
        // Each connection copies its own value and ends with its row.
        QObject::connect(row, &ChoiceRow::clicked, row, [sheetOf, value] {
            if (*sheetOf)
                (*sheetOf)->finish(value);
        });
    }
    SheetOptions options;
    options.title = title;
    options.content = list;
    auto *sheet = new BottomSheet(options);
    *sheetOf = sheet;
    return sheet;
}

// A small rounded square of the colour, as the preset rows show it, outlined so that a colour
// close to the sheet's own still shows its edge; the outline follows the theme at that place when
// drawn.
QIcon swatch(const QColor &color, const QWidget *place)
{
    // Only read; a guard of a const object does not build here.
    const QPointer<QWidget> at(const_cast<QWidget *>(place));
    // The painting runs whenever the icon is drawn, so the outline reads the look at that moment;
    // once the place is destroyed, at is null and that null is what KitLook::at receives.
    return paintedIcon([color, at](QPainter &painter, const QRectF &box) {
        const QColor outline = SettingsScreen::swatchOutline(color, KitLook::at(at).palette());
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is a 32nd of the width and the inset a 64th on each side, half the pen, so the
        // stroke stays inside the box; a 64-pixel box gives a pen of 2, an inset of 1 and a corner
        // radius of 12.8.
        painter.setPen(QPen(outline, box.width() / 32));
        painter.setBrush(color);
        const QRectF square = box.adjusted(
            box.width() / 64, box.width() / 64, -box.width() / 64, -box.width() / 64);
        painter.drawRoundedRect(square, box.width() / 5.0, box.width() / 5.0);
    });
}

} // namespace

// Computed by readableOn from the palette's muted colour against the swatch, with 3.0 as its
// ratio; it is called without an object, so it can be computed outside a painting.
QColor SettingsScreen::swatchOutline(const QColor &swatch, const VeyPalette &palette)
{
    return readableOn(palette.muted, swatch, 3.0);
}

// The display name for the stored family value, found through fontNameOf.
QString SettingsScreen::_currentFontName() const
{
    return fontNameOf(_fontFamily);
}

// ---- Dark mode ----

void SettingsScreen::_setDarkMode(bool on)
{
    // Toggles made before the stored choice has loaded are dropped.
    if (!_darkModeLoaded)
        return;
    // The switch flips at once; a failed save below leaves it showing the new value while the
    // theme stays unchanged.
    _darkMode = on;
    redraw();
    // The theme follows only a choice that was stored, so the next start shows the same.
    if (!m_context.program->preferences->setBool(kAppearanceDarkModeKey, on)) {
        reportError(QStringLiteral("SettingsScreen._setDarkMode"),
            m_context.program->preferences->lastError());
        return;
    }
    // The preference has already been saved here, so a throwing theme change is only reported.
    try {
        m_context.store->display->setThemeMode(on ? Brightness::Dark : Brightness::Light);
    } catch (const std::exception &error) {
        reportError(QStringLiteral("SettingsScreen._setDarkMode"), error);
    }
}

// ---- Font and text size ----

QCoro::Task<> SettingsScreen::_showFontPicker()
{
    const StillShown shown(this);
    QList<QPair<QVariant, ChoiceRow *>> rows;
    for (const FontChoice &choice : fontChoices()) {
        auto *row = new ChoiceRow(choice.name, QString());
        row->setObjectName(QStringLiteral("fontChoice_") + choice.value);
        // Each title is drawn in its own family, so the list previews the fonts; bold stays off,
        // and the tick alone marks the current row.
        row->setTitleFamily(choice.value);
        row->setBoldWhenCurrent(false);
        // An exact match with the stored family is needed; a stored family that is not in the list
        // ticks no row.
        row->setCurrent(choice.value == _fontFamily);
        rows.append({ choice.value, row });
    }
    BottomSheet *sheet = choiceSheet(QStringLiteral("选择字体"), rows);
    sheet->setObjectName(QStringLiteral("fontSheet"));
    const std::optional<QVariant> chosen = co_await openSheet(sheet);
    // A choice made after the page closed is dropped.
    if (chosen && shown)
        co_await _setFontFamily(chosen->toString());
}

QCoro::Task<> SettingsScreen::_setFontFamily(QString value)
{
    // Shown at once, then handed to the display store; nothing waits, so the coroutine ends
    // straight away.
    _fontFamily = value;
    redraw();
    m_context.store->display->setFontFamily(value);
    co_return;
}

QCoro::Task<> SettingsScreen::_showTextSizePicker()
{
    const StillShown shown(this);
    QList<QPair<QVariant, ChoiceRow *>> rows;
    for (const FontSizeLevel &level : VeyTheme::fontSizeLevels()) {
        // The subtitle shows the nominal size and line height; a level of 16 with 1.5 reads "16sp
        // · 行距 1.5".
        auto *row = new ChoiceRow(level.name,
            QString::number(level.nominalSize) + QStringLiteral("sp · 行距 ")
                + QString::number(level.lineHeight));
        row->setObjectName(QStringLiteral("textSizeChoice%1").arg(level.level));
        // The stored level is clamped before the comparison, so an out-of-range stored level ticks
        // the row of the level it clamps to.
        row->setCurrent(level.level == VeyTheme::clampFontSizeLevel(_fontSizeLevel));
        rows.append({ level.level, row });
    }
    BottomSheet *sheet = choiceSheet(QStringLiteral("文字大小"), rows);
    sheet->setObjectName(QStringLiteral("textSizeSheet"));
    const std::optional<QVariant> chosen = co_await openSheet(sheet);
    if (chosen && shown)
        co_await _setFontSizeLevel(chosen->toInt());
}

QCoro::Task<> SettingsScreen::_setFontSizeLevel(int level)
{
    // Clamped again because the sheet's value comes back as an arbitrary int through QVariant.
    _fontSizeLevel = VeyTheme::clampFontSizeLevel(level);
    redraw();
    m_context.store->display->setFontSizeLevel(_fontSizeLevel);
    co_return;
}

// ---- Chat background ----

QCoro::Task<> SettingsScreen::_showBgPicker()
{
    // No sheet opens before the stored backdrop has loaded, or when the program has no backdrop
    // store.
    if (!_backdropLoaded || !m_context.program->backdrops)
        co_return;
    const StillShown shown(this);
    const bool ownImage = _backdrop.isImage();
    SheetOptions options;
    options.title = QStringLiteral("聊天背景");
    for (const ChatBackdropPreset &preset : chatBackdropPresets()) {
        // Each swatch shows the preset's light-mode colour whatever the current theme is.
        const ChatBackdrop backdrop { .preset = preset.value, .imagePath = std::nullopt };
        options.rows.append({ .value = preset.value,
            .title = preset.name,
            .icon = swatch(backdrop.colorFor(Brightness::Light), this),
            .objectName = QStringLiteral("backgroundPreset_") + preset.value });
    }
    options.rows.append({ .value = kOwnImage,
        .title = QStringLiteral("从相册选择图片"),
        .subtitle
        = ownImage ? QStringLiteral("当前：自定义图片") : QStringLiteral("用自己的图片当聊天背景"),
        .icon = kitIcon(KitIcon::PhotoLibrary, IconRole::Normal, this),
        .objectName = QStringLiteral("backgroundOwnImage") });
    if (ownImage) {
        options.rows.append({ .value = kRemoveImage,
            .title = QStringLiteral("移除自定义背景"),
            .icon = kitIcon(KitIcon::Delete, IconRole::Danger, this),
            .danger = true,
            .objectName = QStringLiteral("backgroundRemoveImage") });
    }
    // The tick goes on the own-image row while an image is set, and otherwise on the stored
    // preset, with "default" when none is stored.
    options.current = ownImage ? kOwnImage : _backdrop.preset.value_or(QStringLiteral("default"));
    auto *sheet = new BottomSheet(options);
    sheet->setObjectName(QStringLiteral("backgroundSheet"));
    const std::optional<QVariant> chosen = co_await openSheet(sheet);
    if (!chosen || !shown)
        co_return;
    const QString value = chosen->toString();
    // The two special values lead to image handling; any other value is taken as a preset.
    if (value == kOwnImage)
        co_await _pickBgImage();
    else if (value == kRemoveImage)
        co_await _clearBgImage();
    else
        co_await _setBgPref(value);
}

QCoro::Task<> SettingsScreen::_setBgPref(QString value)
{
    // Choosing a preset drops the own image path from what is shown; a save that fails is
    // reported, but what is shown is not reverted.
    _backdrop = ChatBackdrop { .preset = value, .imagePath = std::nullopt };
    redraw();
    const bool saved = co_await m_context.program->backdrops->savePreset(value);
    if (!saved)
        reportError(QStringLiteral("SettingsScreen._setBgPref"),
            QStringLiteral("the chat background could not be stored"));
}

QCoro::Task<> SettingsScreen::_pickBgImage()
{
    const StillShown shown(this);
    // The picker may return after the page closed; the store it saves into outlives the page.
    ChatBackdropStore *backdrops = m_context.program->backdrops;
    try {
        // A missing picker is turned into an error so it follows the same report and notice path
        // as the failures below.
        if (!m_context.system->pickImage)
            throw std::runtime_error("没有可用的图片选择器");
        const std::optional<QString> picked = co_await m_context.system->pickImage(this);
        if (!picked)
            co_return;
        // The path that importImage returns, not the picked one, is what gets saved.
        const QString copy = co_await backdrops->importImage(*picked);
        const bool saved = co_await backdrops->saveImage(copy);
        if (!saved)
            throw std::runtime_error("聊天背景无法保存");
        // Notices need the page, so they are shown only when it is still shown; errors are
        // reported either way.
        if (shown)
            showNotice(QStringLiteral("聊天背景已更新"));
    } catch (const std::exception &error) {
        reportError(QStringLiteral("SettingsScreen._pickBgImage"), error);
        if (shown)
            showNotice(QStringLiteral("选择图片失败：") + exceptionText(error));
    }
}

QCoro::Task<> SettingsScreen::_clearBgImage()
{
    // Saving no image clears the own image; a failure is only reported.
    const bool dropped = co_await m_context.program->backdrops->saveImage(std::nullopt);
    if (!dropped)
        reportError(QStringLiteral("SettingsScreen._clearBgImage"),
            QStringLiteral("the chat background image could not be removed"));
}

// ---- Language ----

QCoro::Task<> SettingsScreen::_showLanguagePicker()
{
    const StillShown shown(this);
    SheetOptions options;
    options.title = L10n::tr(QStringLiteral("choose_language"));
    // One row for each language, with its code as both the value and the object name's suffix.
    for (const AppLang lang : AppLangExt::values) {
        options.rows.append({ .value = AppLangExt::code(lang),
            .title = AppLangExt::label(lang),
            .objectName = QStringLiteral("language_") + AppLangExt::code(lang) });
    }
    options.current = AppLangExt::code(m_context.store->display->lang());
    auto *sheet = new BottomSheet(options);
    sheet->setObjectName(QStringLiteral("languageSheet"));
    const std::optional<QVariant> chosen = co_await openSheet(sheet);
    if (!chosen || !shown)
        co_return;
    try {
        // fromCode may throw on a code it does not know; catch-all, so an exception of any type is
        // reported rather than escaping the coroutine.
        m_context.store->display->setLang(AppLangExt::fromCode(chosen->toString()));
    } catch (...) {
        reportError(QStringLiteral("SettingsScreen._showLanguagePicker"), std::current_exception());
    }
}

} // namespace veyra
