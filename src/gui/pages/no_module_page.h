#pragma once

class QGroupBox;
class QWidget;

namespace rigwell::gui {

// The page `fmeNoModule` of a slot without settings: an empty slot, a communication module, a
// module whose page the controller's library does not support.
class NoModulePage
{
public:
    explicit NoModulePage(QWidget *panel);

    void build() const;
    QGroupBox *fmeNoModule() const { return m_page; }

private:
    QGroupBox *m_page = nullptr;
};

} // namespace rigwell::gui
