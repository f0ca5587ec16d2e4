#pragma once

#include "core/pages/module_values.h"

#include <array>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QWidget;

namespace rigwell::gui {

struct PageBuild;

// The page `fme3590` of the encoder modules 3590 and 3593: per axis X, Y, Z the axis mode and
// an enable switch (opt3590XAxisEnable and its Y and Z twins, index 0 "Disable", 1 "Enable").
class EncoderPage
{
public:
    static constexpr int kAxes = pages::kEncoderAxes;

    explicit EncoderPage(QWidget *panel);

    void build(const PageBuild &b);

    QGroupBox *fme3590() const { return m_page; }
    QComboBox *cbo3590AxisMode(int axis) const { return m_axisMode.at(axis); }
    // Option `index` (0 Disable, 1 Enable) of an axis's enable switch.
    QRadioButton *axisEnable(int axis, int index) const { return m_enable.at(axis).at(index); }
    // The checked option of an axis's switch; -1 when none is.
    int axisEnableIndex(int axis) const;
    QPushButton *cmdSet3590() const { return m_cmdSet3590; }

private:
    void selectEnable(int axis, int value);

    QGroupBox *m_page = nullptr;
    std::array<QComboBox *, kAxes> m_axisMode{};
    std::array<std::array<QRadioButton *, 2>, kAxes> m_enable{};
    std::array<QButtonGroup *, kAxes> m_enableGroup{};
    QPushButton *m_cmdSet3590 = nullptr;
};

} // namespace rigwell::gui
