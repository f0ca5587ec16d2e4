#pragma once

#include "core/pages/analog_rows.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <array>
#include <initializer_list>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace rigwell::gui {

struct PageBuild;

// The analog range page `fmeRangeCode`: one row per channel (name, range box, AI offset and,
// for analog outputs, the power-on and safe values) on the three tabs of sstRangeCode, and the
// CJC, filter, DO-page, DI-page and Set All buttons. Its handlers live in PageRules.
// How a pick shows: its text in this colour, its channel caption followed by the marker.
inline constexpr QRgb kEditColour = 0xFF0050C0;
inline const QString kEditMarker = QStringLiteral("*");
// Draws `widget`'s text roles in the edit colour, or gives them back to the inherited palette.
void showEditColour(QWidget *widget, bool edit, std::initializer_list<QPalette::ColorRole> roles);

class AnalogPage
{
public:
    explicit AnalogPage(QWidget *panel);

    // Builds the page for the slot (steps 1 to 10 of the analog page; the page buttons and the
    // module's DIO page are the slot panel's). Shows the stored values; it stores only the
    // default of a range box whose code is "no code".
    void build(const PageBuild &b);

    QGroupBox *fmeRangeCode() const { return m_page; }
    QTabWidget *sstRangeCode() const { return m_tabs; }
    QLabel *lbChannel(int row) const { return m_lbChannel.at(row); }
    QComboBox *cboRangeCode(int row) const { return m_cboRangeCode.at(row); }
    // A range box whose pick is an edit (not yet confirmed by the controller, or off line not yet
    // saved) shows its text in the edit colour, and its channel caption carries the edit marker:
    // both drawn by any font, unlike a face (italics) the application font may lack.
    void showAsEdit(int row, bool edit);
    // The range boxes of the shown rows drawn again from the state and the picks.
    void showRanges(const PageBuild &b);
    // txtAIO_Offset(row) with its spinner: one spin box; an empty text is an unset offset.
    QSpinBox *updownAIO_Offset(int row) const { return m_updownAIO_Offset.at(row); }
    std::optional<int> aiOffset(int row) const;
    // An offset read from the controller for the current slot; a channel without a row is
    // left alone.
    void showAiOffset(int channel, int value);
    // The offset boxes drawn again: a typed offset kept as an edit (in the edit colour), else
    // the stored one.
    void showAiOffsets(const PageBuild &b);
    // The AO power-on and safe captions of both tabs (the display scale's texts).
    void showAoValueCaptions(const QString &powerOn, const QString &safe);
    QLineEdit *txtAOPowerOn(int row) const { return m_txtAOPowerOn.at(row); }
    // The AO boxes of the shown rows drawn again: a typed value kept as an edit, else the stored
    // value (no scale: the boxes keep their texts).
    void showAoValues(const PageBuild &b);
    // A typed AO value not yet confirmed (or saved) shows its text in the edit colour.
    static void showAoAsEdit(QLineEdit *box, bool edit);
    QLineEdit *txtAOSafe(int row) const { return m_txtAOSafe.at(row); }
    QPushButton *cmdCJC() const { return m_cmdCJC; }
    QPushButton *cmdFilterSetting() const { return m_cmdFilterSetting; }
    QPushButton *cmdDOPage() const { return m_cmdDOPage; }
    QPushButton *cmd34KDIOPage() const { return m_cmd34KDIOPage; }
    QPushButton *cmdSetRangeCode_All() const { return m_cmdSetRangeCode_All; }

private:
    void buildTab(int tab);
    void showAoHeadings(const PageBuild &b);
    void showAoValues(const PageBuild &b, int row);
    void showRange(const PageBuild &b, int row);

    static constexpr int kRows = pages::kRangeRows;
    static constexpr int kAoRows = pages::kAoRows;

    QGroupBox *m_page = nullptr;
    QTabWidget *m_tabs = nullptr;
    std::array<QLabel *, kRows> m_lbChannel{};
    std::array<QString, kRows> m_channelCaption{}; // without the edit marker
    std::array<QComboBox *, kRows> m_cboRangeCode{};
    std::array<QSpinBox *, kRows> m_updownAIO_Offset{};
    std::array<QLineEdit *, kAoRows> m_txtAOPowerOn{};
    std::array<QLineEdit *, kAoRows> m_txtAOSafe{};
    std::array<QLabel *, 3> m_lbOffset{}; // the Offset heading of each tab
    std::array<QLabel *, 2> m_labAOPowerOn{};
    std::array<QLabel *, 2> m_labAOSafe{};
    QPushButton *m_cmdCJC = nullptr;
    QPushButton *m_cmdFilterSetting = nullptr;
    QPushButton *m_cmdDOPage = nullptr;
    QPushButton *m_cmd34KDIOPage = nullptr;
    QPushButton *m_cmdSetRangeCode_All = nullptr;
};

} // namespace rigwell::gui
