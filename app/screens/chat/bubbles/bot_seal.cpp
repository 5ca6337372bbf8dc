/*
 * Picks a seal picture for a bot's avatar from its name and sender id, and paints bot avatars
 * clipped to a circle. sealAssetForBot matches the combined text against fixed word groups in
 * priority order. paint loads the picture through a cache that lives for the whole process and
 * covers the circle with it. When the picture cannot be read, it draws a slate disc with a robot
 * mark instead.
 */
#include "screens/chat/bubbles/bot_seal.h"

#include "widgets/kit_icons.h"

#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace veyra {

namespace {

const QColor kSlate(0x1E, 0x2A, 0x38);

// A case-sensitive substring test that returns true at the first word found.
bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    for (const char16_t *word : words) {
        if (text.contains(QString::fromUtf16(word)))
            return true;
    }
    return false;
}

// Seal pictures are few and small; each is read once, a missing one included.
const QImage &sealPicture(const QString &asset)
{
    static QHash<QString, QImage> pictures;
    auto found = pictures.find(asset);
    if (found == pictures.end()) {
        // Assets are read from Qt's resource system through the ":/" prefix. A failed read stores
        // a null image.
        QImageReader reader(QStringLiteral(":/") + asset);
        found = pictures.insert(asset, reader.read());
    }
    return *found;
}

} // namespace

std::optional<QString> sealAssetForBot(
    bool isBot, const std::optional<QString> &name, const std::optional<QString> &senderId)
{
    if (!isBot)
        return std::nullopt;
    // Name and id are joined with a space, so a word can match in either one; a missing part reads
    // as empty.
    const QString text = name.value_or(QString()) + QLatin1Char(' ') + senderId.value_or(QString());
    const QString lower = text.toLower();
    // The first group that matches wins, so text matching several groups gets the earliest seal.
    // The words checked on the lowercased text ignore case; the others must match exactly.
    if (containsAny(text, { u"Halvo", u"问诊", u"問診" }) || lower.contains(u"quillon"))
        return QStringLiteral("assets/images/seal_halvo.png");
    if (containsAny(text, { u"医", u"醫" }))
        return QStringLiteral("assets/images/seal_yi.png");
    if (text.contains(u"Tessel"))
        return QStringLiteral("assets/images/seal_tessel.png");
    if (containsAny(text, { u"Veyra小助手", u"Veyra助手" }) || lower.contains(u"dozoz")
        || containsAny(text, { u"系统通知", u"系統通知", u"Orvana" }))
        return QStringLiteral("assets/images/seal_vey.png");
    // A bot that matches no group gets no seal, and so does any sender that is not a bot.
    return std::nullopt;
}

void BotAvatar::paint(QPainter &painter, const QRectF &circle, const QString &asset)
{
    // save and restore keep the clip and render hints from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.setClipPath(clip);
    const QImage &picture = sealPicture(asset);
    if (picture.isNull()) {
        painter.fillRect(circle, kSlate);
        // The mark is 18 by 18, centred in the circle, and drawn white at 179 of 255 alpha.
        const QRectF mark(circle.center() - QPointF(9, 9), QSizeF(18, 18));
        paintKitIcon(painter, KitIcon::Robot, mark, QColor(255, 255, 255, 179));
    } else {
        const QSizeF covered
            = QSizeF(picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(
            circle.center() - QPointF(covered.width() / 2, covered.height() / 2), covered);
        painter.drawImage(target, picture);
    }
    painter.restore();
}

} // namespace veyra
