#pragma once

#include <QRgb>

#include <chrono>

namespace veyra {

// Sizes and timings of the shared widget kit, in logical pixels before the text scale, and the
// few colours it draws alike in both themes. The kit's pieces read them here, never as literals;
// text sizes grow with the text scale, boxes that hold text grow with it too.
struct VeyKitMetrics
{
    // Count badges: a pill of at least its height in width; a plain dot.
    double badgeHeight = 18;
    double badgeFontSize = 11;
    double badgePadding = 5;
    double badgeDot = 10;

    // Avatars: the letter is this share of the diameter.
    double avatarLetterShare = 0.42;
    double avatarTintAlpha = 0.16;

    double spinnerSize = 22;
    double spinnerSmall = 16;
    double spinnerStroke = 2.5;
    std::chrono::milliseconds spinnerTurn { 900 };

    double buttonHeight = 44;
    double buttonRadius = 12;
    double buttonPadding = 20;

    // The forms' main button is taller than the kit's standard one.
    double formButtonHeight = 48;

    // Pages: the gap between their rows (compact on short pages), the padding inside a card and
    // the column the forms are laid in, at least its minimum and at most its width.
    double pageGap = 16;
    double compactGap = 12;
    double cardPadding = 24;
    double formColumnMinWidth = 360;
    double formColumnWidth = 400;

    // The logo's side on the splash page and on every other page that shows it.
    double splashLogo = 100;
    double pageLogo = 80;
    double splashSpinner = 24;
    double splashTitleLetterSpacing = 2;

    double searchHeight = 36;
    double searchRadius = 18;
    double searchIcon = 16;
    double searchPadding = 12;

    double appBarHeight = 56;
    double appBarIcon = 22;
    double appBarLogo = 28;
    double appBarPadding = 8;
    double appBarSpacing = 12;

    double sectionHeaderPadding = 16;
    double sectionHeaderTop = 20;
    double sectionHeaderBottom = 8;
    double settingsRowHeight = 56;
    double settingsRowPadding = 16;
    double settingsRowTextSpacing = 2;
    double settingsRowIcon = 22;
    double switchWidth = 44;
    double switchHeight = 26;
    double switchKnobInset = 3;
    std::chrono::milliseconds switchSlide { 150 };

    double emptyIcon = 64;
    double emptySpacing = 12;
    double failedIcon = 48;

    double chipHeight = 30;
    double chipPadding = 12;
    double chipSpacing = 8;
    double tagHeight = 24;
    double tagPadding = 8;

    // Swipe rows: each action button; the row opens fully to the width of all of them and snaps
    // open when dragged past half of that.
    double swipeActionWidth = 75;

    std::chrono::milliseconds longPressHold { 500 };
    // A press that moves less than this is still a tap, not a drag.
    double touchSlop = 8;

    double pullThreshold = 64;
    double pullPerWheelNotch = 24;
    double pullIndicator = 48;
    // Wheel steps closer together than this are one pull, however many there are.
    std::chrono::milliseconds pullWheelRest { 400 };

    // The failure view of a picture: a light grey box with a grey broken-picture icon.
    QRgb mediaErrorFill = 0xFFE4E4E4;
    QRgb mediaErrorIcon = 0xFF9E9E9E;
    double mediaErrorIconSize = 24;
    // Full-window pictures and videos lie on black in either theme, their controls in white.
    QRgb mediaPageGround = 0xFF000000;
    QRgb mediaPageText = 0xFFBDBDBD;
    QRgb mediaPageControl = 0xFFFFFFFF;
    QRgb mediaPagePlayMark = 0xB3FFFFFF;
    // The unplayed part of a video's seek bar: apart from both the black and the white played part.
    QRgb mediaPageSeekTrack = 0xFF808080;
    double mediaPageErrorIcon = 48;
    double mediaPagePlayMarkSize = 64;
    double mediaPageTextSize = 14;
    double mediaPageSeekGap = 5;

    // Painted list rows: leading avatar or icon, the text column, trailing buttons.
    double listAvatar = 44;
    double listIcon = 24;
    double listPadding = 16;
    double listVerticalPadding = 10;
    double listGap = 12;
    double listLineGap = 3;
    double listAction = 32;
    // The loader row at a list's end while more rows can come.
    double listLoaderHeight = 48;
    double listScrollStep = 24;

    // Tabs, segmented controls, sliders, checkbox rows, chip scrollers, picture pagers.
    double tabHeight = 44;
    double tabIndicator = 3;
    double segmentHeight = 32;
    double segmentPadding = 14;
    double checkboxSize = 20;
    double checkListHeight = 400; // the list of a dialog that ticks people
    double chipCloseSize = 14;
    double pagerMaxZoom = 4;
    double pagerZoomPerNotch = 1.25;

    static const VeyKitMetrics &standard()
    {
        static const VeyKitMetrics metrics;
        return metrics;
    }
};

} // namespace veyra
