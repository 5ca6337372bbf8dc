#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QRectF>

#include <functional>

class QPainter;
class QWidget;

namespace veyra {

// The kit's line icons, drawn as paths on a unit square so they take any colour and size, and
// look alike at every size the screens use.
enum class KitIcon
{
    Search,
    Back,
    Close,
    Chevron,
    Pin,
    BrokenPicture,
    ChatBubble,
    Plus,
    Check,
    MoreHorizontal,
    // People and conversations.
    MoreVertical,
    Person,
    PersonAdd,
    PersonRemove,
    People,
    GroupAdd,
    Robot,
    Forum,
    MarkRead,
    Star,
    Verified,
    Block,
    Archive,
    // Security and state.
    Lock,
    LockOpen,
    Eye,
    EyeOff,
    Bell,
    BellOff,
    Info,
    Error,
    Report,
    ReportOff,
    CloudOff,
    SearchOff,
    // Media.
    Camera,
    CameraOff,
    VideoCamera,
    VideoCameraOff,
    Picture,
    AddPicture,
    PhotoLibrary,
    Movie,
    Play,
    Pause,
    Microphone,
    Speaker,
    Loudspeaker,
    // Solid, for a mark small on a disc of its own, where outline strokes would thin out.
    LoudspeakerFilled,
    SoundWave,
    FullScreen,
    ExitFullScreen,
    // Actions.
    Send,
    Copy,
    Edit,
    Delete,
    Refresh,
    Swap,
    Link,
    OpenInNew,
    Filter,
    ExpandMore,
    SignOut,
    Cancel,
    Smiley,
    Keyboard,
    File,
    // Places and devices.
    Settings,
    Globe,
    GlobeSearch,
    Terminal,
    Scanner,
    Devices,
    Desktop,
    Insights,
    Book,
};

// Every icon, in the enum's order: for galleries and tests.
QList<KitIcon> allKitIcons();

void paintKitIcon(QPainter &painter, KitIcon icon, const QRectF &box, const QColor &color);
// An icon for buttons, drawn at the size for the device pixel ratio it is shown at.
QIcon kitIcon(KitIcon icon, const QColor &color);

// What an icon stands for decides its colour in the theme in force.
enum class IconRole
{
    Normal, // the text colour
    Secondary,
    Muted,
    Accent,
    Danger,
    OnAccent, // on an accent-filled ground
    Caution, // amber
    Star, // gold
};

QColor iconColor(IconRole role, const QWidget *place);
// In the role's colour of the theme in force at that place when it is drawn, so a new theme
// reaches icons already handed out; while the place lives.
QIcon kitIcon(KitIcon icon, IconRole role, const QWidget *place);

// An icon the function draws into its box whenever it is asked for, so colours the function reads
// from the theme at a place follow a new theme; disabled, it is drawn faint.
QIcon paintedIcon(std::function<void(QPainter &painter, const QRectF &box)> paint);

} // namespace veyra
