#pragma once

#include "core/monitor/trend_scope.h"
#include "gui/monitor/scope_dialogs.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace rigwell::gui {
class StatusLabel;
}

namespace rigwell::gui::monitor {

class StripChartWidget;

// `frmScope`, the trend window: it shows the core's selectors, channel grid and chart and hands
// every click to `TrendScope`. Closing it (the user or a disconnect) deletes it with its two
// dialogs and its core state; a window opened later starts empty.
class ScopeWindow : public QWidget
{
    Q_OBJECT
public:
    ScopeWindow(CoreContext &ctx, const io_tables::IoTables &tables, rigwell::monitor::MonitorCommands &commands,
                rigwell::monitor::OutputWrites &writes, QWidget *parent = nullptr);

    rigwell::monitor::TrendScope &scope() { return m_scope; }
    QComboBox *cmbIO() const { return m_cmbIO; }
    QComboBox *cmbAddress() const { return m_cmbAddress; }
    QComboBox *cmbTrack() const { return m_cmbTrack; }
    QPushButton *cmdColor() const { return m_cmdColor; }
    QPushButton *cmdAdd() const { return m_cmdAdd; }
    QPushButton *cmdClear() const { return m_cmdClear; }
    QPushButton *cmdPause() const { return m_cmdPause; }
    QPushButton *cmdAxis() const { return m_cmdAxis; }
    QTableWidget *gridChannelList() const { return m_grid; }
    StripChartWidget *chartWidget() const { return m_chart; }
    // The status line: the main window's status box may stand behind the trend.
    StatusLabel *labStatus() const { return m_labStatus; }
    // Null until first shown or positioned.
    ScopeChannelInfoDialog *channelDialog() const { return m_channelDialog; }
    EditScopeRangeDialog *rangeDialog() const { return m_rangeDialog; }
    // Whether the Visible cell of grid row r shows the ticked box.
    bool visibleTicked(int row) const;

    // Clicks as the grid raises them (row and column of the grid, row 0 the header).
    void gridChannelList_Click(int row, int column);
    // A mouse release at `pos` (pixels within the grid) places the channel dialog.
    void gridChannelList_MouseUp(const QPoint &pos);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSelectors();
    void showColour(rigwell::monitor::TrendColour colour);
    void showChannel(int k);
    void writeHeader();
    void clearGrid();
    ScopeChannelInfoDialog &ensureChannelDialog();
    void cmdAxis_Click();
    void layoutControls();
    void showTextStarts();

    rigwell::monitor::TrendScope m_scope;
    QLabel *m_labIO, *m_labAddress, *m_labLineColor, *m_labTrack;
    // Made in the order they stand, which is the order Tab takes: Line Color before Track.
    QComboBox *m_cmbIO, *m_cmbAddress;
    QPushButton *m_cmdColor;
    QComboBox *m_cmbTrack;
    QPushButton *m_cmdAdd, *m_cmdClear, *m_cmdPause, *m_cmdAxis;
    QTableWidget *m_grid;
    StripChartWidget *m_chart;
    StatusLabel *m_labStatus;
    QPixmap m_picChecked, m_picUnchecked;
    QPointer<ScopeChannelInfoDialog> m_channelDialog;
    QPointer<EditScopeRangeDialog> m_rangeDialog;
};

} // namespace rigwell::gui::monitor
