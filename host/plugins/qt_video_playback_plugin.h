#pragma once

#include "engine/plugin_registrar.h"
#include "host/media/media_library.h"

namespace veyra::host {

// Reaches Qt Multimedia through the media library, loaded when the first video player is
// asked for: the media stack and its sound server client stay out of the program's start.
class QtVideoPlaybackPlugin final : public engine::VideoPlaybackPlugin
{
    Q_OBJECT

public:
    explicit QtVideoPlaybackPlugin(
        engine::PluginRegistrar *registrar, const QString &libraryPath = mediaLibraryPath());

    // Null when the media library cannot be loaded; errorString() then says why.
    std::unique_ptr<engine::VideoPlayer> createPlayer(QWidget *parent) override;

    QString errorString() const { return m_library.errorString(); }

private:
    engine::LazyLibrary m_library;
};

} // namespace veyra::host
