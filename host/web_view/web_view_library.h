#pragma once

#include "engine/plugins/web_view_plugin.h"

// What the web view library exports: one factory, looked up by name when the library is loaded.
namespace veyra::host {

// Makes a web view owned by the caller, its widget a child of parent.
using CreateWebViewFunction = engine::WebView *(*)(QWidget *parent);

inline constexpr char kCreateWebViewSymbol[] = "veyraCreateWebView";

} // namespace veyra::host
