#pragma once

namespace rigwell::gui {

// One view's share of the hourglass: an override cursor it sets at most once and always takes
// back, also when the view goes away with it shown.
class Hourglass
{
public:
    Hourglass() = default;
    ~Hourglass() { show(false); }
    Hourglass(const Hourglass &) = delete;
    Hourglass &operator=(const Hourglass &) = delete;

    void show(bool on);
    bool isShown() const { return m_shown; }

private:
    bool m_shown = false;
};

} // namespace rigwell::gui
