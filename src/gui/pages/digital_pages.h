#pragma once

#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace rigwell::gui {

struct PageBuild;
class PageRules;

// The pages of the digital family: the DIO page `fmeDIO_Setting` (tab strip sst34KDIO with the
// DI counters, the DO power-on values and the DO safe values), the text page `fme3K_DI` of
// digital modules without settings, and the DI/DO split page `fme3550`. The DIO page also
// serves the digital channels of the analog modules 34005, 34026P and 3526.
class DigitalPages
{
public:
    static constexpr int kBoxes = 32;      // check boxes per tab
    static constexpr int kTabCounter = 0;  // "DI Counter"
    static constexpr int kTabPowerOn = 1;  // "DO Power-on "
    static constexpr int kTabSafe = 2;     // "DO Safe Value"

    // `noModulePage` comes to the front for a 34-series module below Modbus library 150.
    DigitalPages(QWidget *panel, QWidget *noModulePage);

    // The page of a module whose first range code marks it digital.
    void buildDigital(const PageBuild &b, PageRules &rules);
    // The DIO page of 34005, 34026P and 3526, prepared behind their analog page.
    void prepareAnalogDio(const PageBuild &b, PageRules &rules);

    QGroupBox *fmeDIO_Setting() const { return m_dio; }
    QGroupBox *fme3K_DI() const { return m_3kdi; }
    QGroupBox *fme3550() const { return m_3550; }
    QTabWidget *sst34KDIO() const { return m_tabs; }
    QPushButton *cmdAIPage() const { return m_cmdAIPage; }
    QCheckBox *chk34K_DI_Counter(int ch) const { return m_chkCounter.at(ch); }
    QCheckBox *chkDOPowerOn(int ch) const { return m_chkDOPowerOn.at(ch); }
    QCheckBox *chkDOSafe(int ch) const { return m_chkDOSafe.at(ch); }
    QPushButton *cmdSet_34K_DI_Counter() const { return m_cmdSetCounter; }
    QPushButton *cmdSetDOPowerOnValue() const { return m_cmdSetDOPowerOn; }
    // The box of DO channel 0: behind the inputs on the 3550, else box 0.
    static int firstDoBox(const QString &model, int diCount);
    // The DO boxes of the slot's channels drawn again: a tick kept as an edit, else the stored value.
    void showDoBoxes(const PageBuild &b);
    // A tick not yet confirmed (or saved) shows its caption in the edit colour, with the edit marker.
    static void showDoAsEdit(QCheckBox *box, bool edit);
    QPushButton *cmdSetDOSafeValue() const { return m_cmdSetDOSafe; }
    QComboBox *cmb3550DINumber() const { return m_cmb3550DINumber; }
    QLabel *lab3550DICh() const { return m_lab3550DICh; }
    QLabel *lab3550DOch() const { return m_lab3550DOch; }
    QPushButton *cmdSet3550DIONum() const { return m_cmdSet3550DIONum; }
    QPushButton *cmd3550GotoDOSetting() const { return m_cmd3550GotoDOSetting; }

private:
    using Boxes = std::array<QCheckBox *, kBoxes>;

    void buildDioPage(QWidget *panel);
    void build3KDIPage(QWidget *panel);
    void build3550Page(QWidget *panel);
    QWidget *addBoxTab(const char *caption, const char *arrayName, Boxes &boxes);

    void showCounters(const PageBuild &b, int count);
    void hideAndClear(Boxes &boxes);
    void hideDoBoxes();
    // Shows, clears and enables the power-on and safe boxes of DO channels 0 to count - 1.
    void openDoBoxes(int count);
    // DO channel `channel` of the slot in boxes `box`.
    void showDoValues(const PageBuild &b, int channel, int box);
    void build3550(const PageBuild &b, PageRules &rules);

    QWidget *m_noModule = nullptr;
    QGroupBox *m_dio = nullptr;
    QTabWidget *m_tabs = nullptr;
    QPushButton *m_cmdAIPage = nullptr;
    Boxes m_chkCounter{};
    Boxes m_chkDOPowerOn{};
    Boxes m_chkDOSafe{};
    QPlainTextEdit *m_txtCounterDescription = nullptr;
    QPushButton *m_cmdSetCounter = nullptr;
    QPushButton *m_cmdSetDOPowerOn = nullptr;
    QPushButton *m_cmdSetDOSafe = nullptr;

    QGroupBox *m_3kdi = nullptr;

    QGroupBox *m_3550 = nullptr;
    QComboBox *m_cmb3550DINumber = nullptr;
    QLabel *m_lab3550DICh = nullptr;
    QLabel *m_lab3550DOch = nullptr;
    QPushButton *m_cmdSet3550DIONum = nullptr;
    QPushButton *m_cmd3550GotoDOSetting = nullptr;
};

} // namespace rigwell::gui
