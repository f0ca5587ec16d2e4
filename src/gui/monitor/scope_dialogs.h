/*
 * Declares the trend window's channel dialog and range dialog. Their widgets are reachable through
 * accessors named after the form controls. The trend's core data fills them, and their clicks come
 * back as signals that carry raw box texts.
 */
#pragma once

#include "core/monitor/trend_channels.h"
#include "core/monitor/trend_range.h"

#include <QDialog>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace rigwell::gui::monitor {

// `frmScopeChannelInfo`: the selected channel's value, and Off/On/Inverse or Set for outputs.
// It shows; the trend's core decides and writes.
class ScopeChannelInfoDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ScopeChannelInfoDialog(QWidget *parent = nullptr);

    void setUp(const rigwell::monitor::TrendChannelInfo &info);
    void showValue(const QString &text);

    QLabel *labIO() const { return m_labIO; }
    QLineEdit *txtValue() const { return m_txtValue; }
    // Index 0 Off, 1 On, 2 Inverse.
    QPushButton *cmdSetDO(int index) const { return m_cmdSetDO[std::size_t(index)]; }
    QPushButton *cmdSetValue() const { return m_cmdSetValue; }

signals:
    // index is the button's position as in cmdSetDO, and valueBox is the value box's text at the
    // click.
    void setDOClicked(int index, const QString &valueBox);
    void setValueClicked(const QString &valueBox);

private:
    QLabel *m_labIO;
    QLineEdit *m_txtValue;
    // Filled in the constructor; it holds nulls until then.
    std::array<QPushButton *, 3> m_cmdSetDO{};
    QPushButton *m_cmdSetValue;
};

// `frmEditScopeRange`: the chart's range settings and the sampling interval.
class EditScopeRangeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit EditScopeRangeDialog(QWidget *parent = nullptr);

    void fill(const rigwell::monitor::TrendRangeTexts &texts);
    rigwell::monitor::TrendRangeTexts boxes() const;

    QLineEdit *txtYMax() const { return m_txtYMax; }
    QLineEdit *txtYMin() const { return m_txtYMin; }
    QLineEdit *txtXspan() const { return m_txtXspan; }
    QLineEdit *txtXAxis() const { return m_txtXAxis; }
    QLineEdit *txtTimerInterval() const { return m_txtTimerInterval; }
    QPushButton *cmdGo() const { return m_cmdGo; }
    QPushButton *cmdExit() const { return m_cmdExit; }

signals:
    // Carries the five boxes' texts as typed; nothing is validated before the signal is sent.
    void setClicked(const rigwell::monitor::TrendRangeTexts &boxes);

private:
    QLineEdit *m_txtYMax;
    QLineEdit *m_txtYMin;
    QLineEdit *m_txtXspan;
    QLineEdit *m_txtXAxis;
    QLineEdit *m_txtTimerInterval;
    QPushButton *m_cmdGo;
    QPushButton *m_cmdExit;
};

} // namespace rigwell::gui::monitor
