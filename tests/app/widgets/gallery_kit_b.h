#pragma once

class QWidget;

namespace veyra::gallery {

// A page with every piece of widget kit B in its usual states, for the gallery program. Pictures
// are served from files the page writes to a temporary folder through the media services.
QWidget *buildKitBPage();

} // namespace veyra::gallery
