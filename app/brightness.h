#pragma once

namespace veyra {

// Light or dark: chosen by the store's display choices, realised by the look layer.
enum class Brightness
{
    Light,
    Dark
};

} // namespace veyra
