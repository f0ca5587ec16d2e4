#pragma once

#include "core/config/ip_filter.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace rigwell::gui {

// The IP whitelist dialog `frmIPFilter`: six rows of first and last address with an enable box,
// the description, the warning and its Set button. Created hidden by the main window's language
// step and kept, so that a language switch reaches it too. It shows rows and the check's
// colours and warning; config::IpFilterSettings checks and sends (its view connects the two).
class frmIPFilter : public QDialog
{
    Q_OBJECT
public:
    using TextLookup = std::function<QString(const QString &section, const QString &key)>;
    static constexpr int kRows = 6;

    explicit frmIPFilter(TextLookup lookup, QWidget *parent = nullptr);

    // The dialog's own start: its four language texts.
    void Form_Load();

    QPlainTextEdit *txtDescription() const { return m_txtDescription; }
    QLabel *labWhiteList() const { return m_labWhiteList; }
    QLabel *labWarning() const { return m_labWarning; }
    QPushButton *cmdSetIPFilter() const { return m_cmdSetIPFilter; }
    QLineEdit *txtIPStart(int row) const { return m_txtIPStart.at(row); }
    QLineEdit *txtIPEnd(int row) const { return m_txtIPEnd.at(row); }
    QCheckBox *chkEnable(int row) const { return m_chkEnable.at(row); }

    // The six rows as the boxes hold them.
    config::IpFilterRows rows() const;
    // CheckIPFilterRows' outcome: wrong boxes red, right ones in the window colour, and the
    // warning label shown with its caption or hidden once the check decided it.
    void showCheck(const config::IpFilterCheck &check);
    // Whether a box is painted as wrong.
    static bool isPaintedWrong(const QLineEdit *box);
    // The busy pointer over the dialog.
    void showHourglass(bool on);

private:
    static void paint(QLineEdit *box, bool wrong);

    TextLookup m_lookup;
    QPlainTextEdit *m_txtDescription = nullptr;
    QLabel *m_labWhiteList = nullptr;
    QLabel *m_labWarning = nullptr;
    QPushButton *m_cmdSetIPFilter = nullptr;
    std::array<QLineEdit *, kRows> m_txtIPStart{};
    std::array<QLineEdit *, kRows> m_txtIPEnd{};
    std::array<QCheckBox *, kRows> m_chkEnable{};
};

} // namespace rigwell::gui
