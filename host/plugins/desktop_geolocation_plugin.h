#pragma once

#include "engine/plugin_registrar.h"
#include "engine/plugins/geolocation_plugin.h"

namespace veyra::host {

// A desktop has no location service: it is off, and there is no position.
class DesktopGeolocationPlugin final : public engine::GeolocationPlugin
{
    Q_OBJECT

public:
    explicit DesktopGeolocationPlugin(engine::PluginRegistrar *registrar)
        : engine::GeolocationPlugin(registrar->view())
    { }

    QCoro::Task<bool> isLocationServiceEnabled() override { co_return false; }
    QCoro::Task<std::optional<engine::GeoPosition>> currentPosition() override
    {
        co_return std::nullopt;
    }
};

} // namespace veyra::host
