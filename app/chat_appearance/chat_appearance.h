#pragma once

#include "theme/theme_data.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace veyra {

// The background a chat is drawn over: a preset, or an image of the user's own.
struct ChatBackdrop
{
    std::optional<QString> preset; // none is the default
    std::optional<QString> imagePath;

    bool isImage() const { return imagePath && !imagePath->isEmpty(); }
    bool isDark() const;
    // The page colour of the preset; an image backdrop gives the default colour to paint under it.
    QColor colorFor(Brightness brightness) const;
    QString label() const;
    QString toString() const;

    bool operator==(const ChatBackdrop &) const = default;
};

size_t qHash(const ChatBackdrop &backdrop, size_t seed = 0);

struct ChatBackdropPreset
{
    QString name;
    QString value;
    QColor lightColor;
    QColor darkColor;
};

// In display order; the first is the default.
const QList<ChatBackdropPreset> &chatBackdropPresets();

// The colours every chat element draws with.
struct ChatSurfaceColors
{
    QColor background;
    QColor appBar;
    QColor text;
    QColor textMuted;
    QColor border;
    QColor panel;
    QColor field;
    QColor bubbleMine;
    QColor bubbleOther;
    QColor textOnMine;
    QColor imageVeil; // over a custom image

    static const ChatSurfaceColors &lightSet();
    static const ChatSurfaceColors &darkSet();
    // The dark set for a dark theme or a dark backdrop.
    static const ChatSurfaceColors &resolve(Brightness brightness, const ChatBackdrop &backdrop);

    bool operator==(const ChatSurfaceColors &) const = default;
};

} // namespace veyra
