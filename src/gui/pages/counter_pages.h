#pragma once

#include "core/pages/edit_rules.h"
#include "gui/catalogue/counter_lists.h"

#include <array>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace rigwell::gui {

struct PageBuild;
class PageRules;

// The pages of the counter and frequency modules: `fme3580` for the eight-channel 3580, 3584
// and 34084 (channel mode, input polarity, low-pass filter and its time, frequency mode per
// channel) and `fme34082` for the two-channel 34082 (input and connection mode).
class CounterPages
{
public:
    static constexpr int kChannels = pages::kCounterChannels;
    static constexpr int k34082Channels = 2;

    // `noModulePage` comes to the front when the controller's library is too old.
    CounterPages(QWidget *panel, QWidget *noModulePage);

    void build3580(const PageBuild &b, PageRules &rules);
    void build34082(const PageBuild &b);

    // The lists that the controller-type set-up fills.
    catalogue::CounterPageCombos counterPageCombos() const;

    QGroupBox *fme3580() const { return m_3580; }
    QGroupBox *fme34082() const { return m_34082; }
    QComboBox *cbo3580ChannelMode(int ch) const { return m_mode.at(ch); }
    QComboBox *cbo3580XOR(int ch) const { return m_xor.at(ch); }
    QComboBox *cbo3580LPF_Status(int ch) const { return m_lpfStatus.at(ch); }
    QLineEdit *txt3580LPF_Us(int ch) const { return m_lpfUs.at(ch); }
    QComboBox *cbo3580FreqMode(int ch) const { return m_freqMode.at(ch); }
    QPushButton *cmdSet3580() const { return m_cmdSet3580; }
    QPushButton *cmdSet3580_Default() const { return m_cmdSet3580_Default; }
    QComboBox *cmb34082Mode(int ch) const { return m_34082Mode.at(ch); }
    QComboBox *cmb34082ConnectMode(int ch) const { return m_34082Connect.at(ch); }
    QPushButton *cmd34082Set() const { return m_cmd34082Set; }

private:
    void build3580Page(QWidget *panel);
    void build34082Page(QWidget *panel);

    QWidget *m_noModule = nullptr;
    QGroupBox *m_3580 = nullptr;
    std::array<QComboBox *, kChannels> m_mode{};
    std::array<QComboBox *, kChannels> m_xor{};
    std::array<QComboBox *, kChannels> m_lpfStatus{};
    std::array<QLineEdit *, kChannels> m_lpfUs{};
    std::array<QComboBox *, kChannels> m_freqMode{};
    QPushButton *m_cmdSet3580 = nullptr;
    QPushButton *m_cmdSet3580_Default = nullptr;

    QGroupBox *m_34082 = nullptr;
    std::array<QComboBox *, k34082Channels> m_34082Mode{};
    std::array<QComboBox *, k34082Channels> m_34082Connect{};
    QPushButton *m_cmd34082Set = nullptr;
};

} // namespace rigwell::gui
