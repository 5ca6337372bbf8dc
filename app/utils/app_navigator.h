#pragma once

namespace veyra {

class Navigator;

// The one key through which code outside the screen tree reaches the root navigator. The root
// application attaches its navigator; the navigator detaches itself when it goes.
class NavigatorKey
{
public:
    Navigator *currentState() const { return m_navigator; }
    void attach(Navigator *navigator) { m_navigator = navigator; }
    void detach(const Navigator *navigator)
    {
        if (m_navigator == navigator)
            m_navigator = nullptr;
    }

private:
    Navigator *m_navigator = nullptr;
};

// Created at first use, for the life of the process.
NavigatorKey &appNavigatorKey();

} // namespace veyra
