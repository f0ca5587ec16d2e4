// The trend window in the real main window, connected to the fake controller: opened from the
// Trend item, its grid and dialogs, sampling of the live tables, and its end at Disconnect.
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/monitor/scope_window.h"
#include "gui/widgets/status_label.h"
#include "gui/widgets/twips.h"
#include "gui/monitor/strip_chart_widget.h"
#include "gui/pages/slot_panel.h"
#include "gui/subsystems/subsystems.h"

#include "link_test_support.h"
#include "fake_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>

using namespace rigwell;
using io_tables::IoTable;
using gui::monitor::ScopeWindow;
using rigwell::link_ethernet::HandshakeEnd;
using rigwell::link_ethernet::testing::FakeEthernetController;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

constexpr int kWaitMs = 15000;

// Connects the window to a fake with DI, DO, AI and AO slots; no values are preset here, so each
// test sets what it reads.
class ScopeWindowTest : public rigwell::testing::FakeWindowFixture
{
protected:
    void SetUp() override
    {
        // DI 16 and 4 status rows, DO 16 and the reset coil, AI 8 and the update times, AO 8.
        ASSERT_TRUE(fake.controller.setSlotModels({"3546", "3556", "34017", "34028U"}));
        openWindow(app::ControllerKind::EthernetSlot);
        ASSERT_TRUE(connectToFake(kWaitMs));
        // 16 counts only the DI channel rows; the status rows follow them in the table.
        ASSERT_EQ(ctx().state.DITotal, 16);
    }
    // Runs the Trend menu handler and returns the window the subsystems keep; a second call
    // returns the same window.
    ScopeWindow *openScope()
    {
        window().hooks().mnuScope_Click();
        return subsystems->scopeWindow();
    }
};

} // namespace

TEST_F(ScopeWindowTest, TrendOpensOneWindowAndDisconnectClosesItWithItsDialogs)
{
    ScopeWindow *scope = openScope();
    ASSERT_NE(scope, nullptr);
    EXPECT_TRUE(scope->isVisible());
    EXPECT_EQ(scope->windowTitle(), QStringLiteral("Scope"));
    EXPECT_EQ(openScope(), scope);
    // The DI selector offers the 16 channel rows, not the status rows.
    EXPECT_EQ(scope->cmbIO()->count(), 4);
    EXPECT_EQ(scope->cmbAddress()->count(), 16);
    // The first channel goes on track 2.
    EXPECT_EQ(scope->cmbTrack()->currentText(), QStringLiteral("2"));

    // Adding a channel gives grid row 1 something to click, which opens the channel dialog; Axis
    // opens the range dialog.
    scope->cmdAdd()->click();
    scope->gridChannelList_Click(1, 0);
    scope->cmdAxis()->click();
    QPointer<QDialog> channelDialog = scope->channelDialog();
    QPointer<QDialog> rangeDialog = scope->rangeDialog();
    ASSERT_TRUE(channelDialog && channelDialog->isVisible());
    ASSERT_TRUE(rangeDialog && rangeDialog->isVisible());

    // QPointers turn null when their objects are deleted, so they show that Disconnect destroys
    // the window and both dialogs.
    QPointer<ScopeWindow> watched = scope;
    window().controllerFrame().cmdDisconnect()->click();
    EXPECT_TRUE(waitUntil([&] { return !watched && !channelDialog && !rangeDialog; }, kWaitMs));

    // A window opened later starts empty, its timer stopped.
    ScopeWindow *again = openScope();
    // The new window has no channels, no running timer and no channel row in the grid.
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->scope().channels().channelCount(), 0);
    EXPECT_FALSE(again->scope().Timer1().isActive());
    EXPECT_EQ(again->gridChannelList()->item(1, 0), nullptr);
}

TEST_F(ScopeWindowTest, AddFillsTheGridAndSwitchesMonitoringOnAndTheGridCellsActOnTheChannel)
{
    QAction *timerEnable = window().menus().mnuTimerEnable();
    ASSERT_FALSE(timerEnable->isChecked());
    ScopeWindow *scope = openScope();
    // setCurrentIndex does not emit activated, so the test emits it as a user's pick would.
    scope->cmbIO()->setCurrentIndex(1);
    emit scope->cmbIO()->activated(1); // Digital Output
    scope->cmbAddress()->setCurrentIndex(5);
    emit scope->cmbAddress()->activated(5);
    // Adding the first channel must switch monitoring on and start the trend timer.
    scope->cmdAdd()->click();
    EXPECT_TRUE(timerEnable->isChecked());
    EXPECT_TRUE(scope->scope().Timer1().isActive());

    QTableWidget *grid = scope->gridChannelList();
    // Row 0 of the grid holds the headings; channels start at row 1.
    const QStringList header{"I/O", "Address", "Color", "Track", "Visible"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(grid->item(0, c)->text(), header[c]);
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("DO"));
    EXPECT_EQ(grid->item(1, 1)->text(), io_tables::AddressLabel(5));
    EXPECT_EQ(grid->item(1, 3)->text(), QStringLiteral("2"));
    EXPECT_TRUE(scope->visibleTicked(1));
    // The selectors moved on to the next address and track.
    EXPECT_EQ(scope->cmbAddress()->currentText(), io_tables::AddressLabel(6));
    EXPECT_EQ(scope->cmbTrack()->currentText(), QStringLiteral("3"));

    // Clicking column 4 toggles the Visible tick and the chart variable's visibility; grid row 1
    // is chart variable 0.
    scope->gridChannelList_Click(1, 4);
    EXPECT_FALSE(scope->visibleTicked(1));
    EXPECT_FALSE(scope->scope().chart().variable(0).visible);
    scope->gridChannelList_Click(1, 4);
    EXPECT_TRUE(scope->visibleTicked(1));

    // The queued colour answers the picker the Color cell opens; 0x0000FF must show as pure blue,
    // so the value holds red, green and blue from high byte to low.
    f.prompter.queueColour(0x0000FF);
    scope->gridChannelList_Click(1, 2);
    EXPECT_EQ(grid->item(1, 2)->background().color(), QColor(0, 0, 255));
    EXPECT_EQ(scope->scope().chart().variable(0).colour, 0x0000FFu);

    // Below the last channel and on the Track cell nothing happens.
    scope->gridChannelList_Click(2, 0);
    scope->gridChannelList_Click(1, 3);
    EXPECT_EQ(scope->channelDialog(), nullptr);

    // MouseUp records where the mouse went up; the following click on the address cell opens the
    // dialog there.
    scope->gridChannelList_MouseUp(QPoint(0, 0));
    scope->gridChannelList_Click(1, 1);
    gui::monitor::ScopeChannelInfoDialog *dialog = scope->channelDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->labIO()->text(), QStringLiteral("DO Address: 5"));
    // A DO channel gets the coil buttons and no value button.
    EXPECT_TRUE(dialog->cmdSetDO(2)->isEnabled());
    EXPECT_FALSE(dialog->cmdSetValue()->isVisibleTo(dialog));
    // It opens on the screen down and right of the mouse, wherever the trend window stands.
    scope->move(scope->pos() + QPoint(150, 120));
    scope->gridChannelList_MouseUp(QPoint(10, 20));
    // The dialog sits 1300 twips right and 800 down from the mouse, converted to pixels for the
    // grid, measured from the grid's screen position, so moving the window moves it too.
    EXPECT_EQ(dialog->pos(), grid->mapToGlobal(QPoint(10, 20)) + QPoint(gui::twipsToPixels(grid, 1300),
                                                                        gui::twipsToPixels(grid, 800, Qt::Vertical)));

    // Pause and Continue alternate on one button.
    scope->cmdPause()->click();
    EXPECT_EQ(scope->cmdPause()->text(), QStringLiteral("Continue"));
    scope->cmdPause()->click();
    EXPECT_EQ(scope->cmdPause()->text(), QStringLiteral("Pause"));

    // Yes answers Clear's confirmation; it empties the channel rows but keeps the headings, and
    // stops the trend timer while monitoring stays on.
    f.prompter.queueAnswer(platform::MessageAnswer::Yes);
    scope->cmdClear()->click();
    EXPECT_EQ(grid->item(1, 0), nullptr);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("I/O"));
    EXPECT_FALSE(scope->scope().Timer1().isActive());
    EXPECT_TRUE(timerEnable->isChecked());
}

TEST_F(ScopeWindowTest, ARampServedByTheFakeGivesOnePointPerTickPerChannel)
{
    ScopeWindow *scope = openScope();
    scope->cmbIO()->setCurrentIndex(2);
    emit scope->cmbIO()->activated(2); // Analog Input
    // Two adds give AI 0 and AI 1, since the address moves on after each add.
    scope->cmdAdd()->click();
    scope->cmdAdd()->click();
    // Timer Interval sets the reads and the trend's timer alike.
    f.prompter.queueInput(QStringLiteral("100"));
    // Timer Interval sets the trend's timer too, so sampling runs every 100 ms.
    window().hooks().mnuTimerInterval_Click();
    ASSERT_EQ(scope->scope().Timer1().interval(), 100);

    // The fake's AI 0 climbs while the trend samples.
    int ticks = 0;
    quint16 ramp = 0;
    // Each tick raises AI 0 by 0x100 in the fake; the cyclic reads carry the climb to the table
    // the trend samples.
    QObject::connect(&scope->scope().Timer1(), &QTimer::timeout, [&] {
        ++ticks;
        fake.controller.setInputRegister(0, ramp += 0x100);
    });
    monitor::StripChartModel &chart = scope->scope().chart();
    // Until the ramp has reached the chart as two different values.
    auto climbed = [&] {
        const monitor::StripChartModel::Series s = chart.series(0);
        std::optional<double> first;
        for (std::int64_t i = s.begin; i < s.end; ++i) {
            const double v = s.at(i).value;
            if (std::isnan(v))
                continue;
            if (first && v > *first)
                return true;
            if (!first)
                first = v;
        }
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return ticks >= 10 && climbed(); }, kWaitMs));
    // One point per tick for each channel, even AI 1 whose register never changes.
    EXPECT_EQ(chart.pointCount(0), ticks);
    EXPECT_EQ(chart.pointCount(1), ticks);
}

TEST_F(ScopeWindowTest, RangeDialogShowsTheSettingsAndSetAppliesThem)
{
    ScopeWindow *scope = openScope();
    monitor::StripChartModel &chart = scope->scope().chart();
    // A span of half a day shows as 720 minutes (0.5 × 24 × 60) in the dialog.
    ASSERT_TRUE(chart.setXSpanDays(0.5));
    scope->cmdAxis()->click();
    gui::monitor::EditScopeRangeDialog *dialog = scope->rangeDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->txtXspan()->text(), QStringLiteral("720"));
    // 1000 ms is the timer's interval before any change.
    EXPECT_EQ(dialog->txtTimerInterval()->text(), QStringLiteral("1000"));
    EXPECT_EQ(dialog->txtXAxis()->text(), QString::number(chart.bufferSize()));

    dialog->txtYMax()->setText(QStringLiteral("5"));
    dialog->txtTimerInterval()->setText(QStringLiteral("500"));
    dialog->txtXspan()->setText(QStringLiteral("30"));
    // Set applies Y max to track 0, the 500 ms interval and a span of 30 minutes, stored as 30 /
    // 60 / 24 days.
    dialog->cmdGo()->click();
    EXPECT_EQ(chart.yMax(0), 5);
    EXPECT_EQ(chart.track(0).rangeMax, 5);
    EXPECT_EQ(scope->scope().Timer1().interval(), 500);
    EXPECT_EQ(chart.xSpanDays(), 30.0 / 60 / 24);

    dialog->txtTimerInterval()->setText(QStringLiteral("70000"));
    dialog->txtXspan()->setText(QStringLiteral("60"));
    // With 70000 in the interval box, Set changes nothing, not even the 60-minute span, and the
    // dialog stays open.
    dialog->cmdGo()->click();
    EXPECT_EQ(scope->scope().Timer1().interval(), 500);
    EXPECT_EQ(chart.xSpanDays(), 30.0 / 60 / 24);
    EXPECT_TRUE(dialog->isVisible());
    dialog->cmdExit()->click();
    EXPECT_FALSE(dialog->isVisible());
}

// The dialog shows the track Set changes (track 0), whichever track is selected; a box left as
// shown changes nothing, so changing only the X span keeps every track's Y range.
TEST_F(ScopeWindowTest, RangeDialogShowsAndSetsTrackZeroAndUnchangedBoxesKeepEveryTrack)
{
    ScopeWindow *scope = openScope();
    monitor::StripChartModel &chart = scope->scope().chart();
    ASSERT_TRUE(chart.setYMax(0, 10) && chart.setYMin(0, -10));
    ASSERT_TRUE(chart.setYMax(1, 1.25) && chart.setYMin(1, -0.25));
    // Track 1 is selected, yet the dialog must show track 0's range.
    ASSERT_TRUE(chart.selectTrack(1));
    scope->cmdAxis()->click();
    gui::monitor::EditScopeRangeDialog *dialog = scope->rangeDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->txtYMax()->text(), QStringLiteral("10"));
    EXPECT_EQ(dialog->txtYMin()->text(), QStringLiteral("-10"));

    dialog->txtXspan()->setText(QStringLiteral("30"));
    // Only the span box changed, so no track's Y range moves and the selection stays on track 1.
    dialog->cmdGo()->click();
    EXPECT_EQ(chart.xSpanDays(), 30.0 / 60 / 24);
    EXPECT_EQ(chart.yMax(0), 10);
    EXPECT_EQ(chart.yMin(0), -10);
    EXPECT_EQ(chart.yMax(1), 1.25);
    EXPECT_EQ(chart.yMin(1), -0.25);
    EXPECT_EQ(chart.selectedTrack(), 1);

    dialog->txtYMin()->setText(QStringLiteral("-20"));
    // A changed Y min goes to track 0 only; its Y max and track 1 keep their values.
    dialog->cmdGo()->click();
    EXPECT_EQ(chart.yMin(0), -20);
    EXPECT_EQ(chart.yMax(0), 10);
    EXPECT_EQ(chart.yMin(1), -0.25);
}

TEST_F(ScopeWindowTest, ChannelDialogButtonsWriteTheCoilOnTheController)
{
    ScopeWindow *scope = openScope();
    scope->cmbIO()->setCurrentIndex(1);
    emit scope->cmbIO()->activated(1); // Digital Output
    scope->cmbAddress()->setCurrentIndex(3);
    emit scope->cmbAddress()->activated(3);
    scope->cmdAdd()->click();
    scope->gridChannelList_Click(1, 0);
    gui::monitor::ScopeChannelInfoDialog *dialog = scope->channelDialog();
    ASSERT_NE(dialog, nullptr);
    // The coil starts off, so On must turn it on.
    ASSERT_FALSE(fake.controller.coil(3));

    dialog->cmdSetDO(1)->click(); // On
    EXPECT_TRUE(waitUntil([&] { return fake.controller.coil(3); }, kWaitMs));
    // The tick shows the table's value; Inverse acts on what the box shows.
    ASSERT_TRUE(waitUntil([&] { return dialog->txtValue()->text() == QLatin1String("1"); }, kWaitMs));
    // Pressed only after the box shows 1, so Inverse must turn the coil off.
    dialog->cmdSetDO(2)->click();
    EXPECT_TRUE(waitUntil([&] { return !fake.controller.coil(3); }, kWaitMs));
}

// Tab goes the way the eye reads the selector row: Line Color before Track. The reports the
// trend's buttons and the cyclic reads write show in the trend window too, since the main
// window's status box may stand behind it.
TEST_F(ScopeWindowTest, TabFollowsTheSelectorRowAndReportsShowInTheWindow)
{
    ScopeWindow *scope = openScope();
    const QList<QWidget *> row{scope->cmbIO(), scope->cmbAddress(), scope->cmdColor(), scope->cmbTrack(),
                               scope->cmdAdd()};
    QList<QWidget *> order;
    QWidget *w = scope->cmbIO();
    // Follows the focus chain from cmbIO, noting each row widget the first time it appears; 200
    // steps bound the walk should the chain cycle without reaching them all.
    for (int i = 0; i < 200 && order.size() < row.size(); ++i, w = w->nextInFocusChain()) {
        if (row.contains(w) && !order.contains(w))
            order << w;
    }
    EXPECT_EQ(order, row);

    // A report made through the context must also show in the trend's status label, placed at or
    // below the grid's bottom.
    ctx().reportStatus(QStringLiteral(" Read AO time out"));
    EXPECT_TRUE(scope->labStatus()->text().endsWith(QStringLiteral(" Read AO time out")))
        << scope->labStatus()->text().toStdString();
    EXPECT_TRUE(scope->labStatus()->isVisible());
    EXPECT_GE(scope->labStatus()->y(), scope->gridChannelList()->geometry().bottom());
}

TEST_F(ScopeWindowTest, ResizeLaysTheControlsOutByPercentOfTheWindow)
{
    ScopeWindow *scope = openScope();
    // At 1000 pixels wide: cmbIO at 2% (20) with 10% width (100), cmbAddress at 14% (140) with 8%
    // width (80), Color at 24%, Track at 32%, Add at 43% and Clear at 55%.
    scope->resize(1000, 600);
    EXPECT_EQ(scope->cmbIO()->x(), 20);
    EXPECT_EQ(scope->cmbIO()->width(), 100);
    EXPECT_EQ(scope->cmbAddress()->x(), 140);
    EXPECT_EQ(scope->cmbAddress()->width(), 80);
    EXPECT_EQ(scope->cmdColor()->x(), 240);
    EXPECT_EQ(scope->cmdColor()->height(), scope->cmbIO()->height());
    EXPECT_EQ(scope->cmbTrack()->x(), 320);
    EXPECT_EQ(scope->cmdAdd()->x(), 430);
    EXPECT_EQ(scope->cmdClear()->x(), 550);
    EXPECT_EQ(scope->cmdAdd()->width(), 100);
    QTableWidget *grid = scope->gridChannelList();
    EXPECT_EQ(grid->x(), 20);
    // The grid takes 20% (200) and the chart the rest after two margins of 20: 1000 − 200 − 40 =
    // 760, starting at 240 and level with the grid.
    EXPECT_EQ(grid->width(), 200);
    EXPECT_EQ(scope->chartWidget()->x(), 240);
    EXPECT_EQ(scope->chartWidget()->width(), 1000 - 200 - 40);
    EXPECT_EQ(scope->chartWidget()->y(), grid->y());
    EXPECT_LT(grid->columnWidth(0), grid->columnWidth(1));
}

TEST_F(ScopeWindowTest, InTheHexScaleTheSampledValuesEqualTheDecimalOnes)
{
    // 0x03E8 is 1000 and 0xFC18 is -1000 as signed 16 bits.
    fake.controller.setInputRegister(0, 0x03E8);
    fake.controller.setInputRegister(1, 0xFC18); // -1000 signed
    ScopeWindow *scope = openScope();
    scope->cmbIO()->setCurrentIndex(2);
    emit scope->cmbIO()->activated(2); // Analog Input
    scope->cmdAdd()->click();
    scope->cmdAdd()->click();
    const io_tables::IoTables &tables = subsystems->ioTables();
    monitor::StripChartModel &chart = scope->scope().chart();
    auto lastValue = [&](int k) {
        const monitor::StripChartModel::Series s = chart.series(k);
        return s.at(s.end - 1).value;
    };

    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuScaleDecimal"));
    // Waits until the read shows Dec text, then samples once through Timer1_Timer directly instead
    // of waiting for a tick.
    ASSERT_TRUE(waitUntil([&] { return tables.rows(IoTable::AI)[0].Value == QLatin1String("1000"); }, kWaitMs))
        << tables.rows(IoTable::AI)[0].Value.toStdString();
    scope->scope().Timer1_Timer();
    const double decimal[2] = {lastValue(0), lastValue(1)};
    EXPECT_EQ(decimal[0], 1000);

    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuScaleHexadecimal"));
    // In Hex the table shows 3E8; the samples must still equal the Dec ones, not the hex digits
    // read as decimal.
    ASSERT_TRUE(waitUntil([&] { return tables.rows(IoTable::AI)[0].Value == QLatin1String("3E8"); }, kWaitMs))
        << tables.rows(IoTable::AI)[0].Value.toStdString();
    scope->scope().Timer1_Timer();
    EXPECT_EQ(lastValue(0), decimal[0]);
    EXPECT_EQ(lastValue(1), decimal[1]);
}

// On the selected row Space switches the channel visible or hidden and Return opens its
// information, as the clicks on those cells do.
TEST_F(ScopeWindowTest, KeysOnTheSelectedRowActAsTheClicksOnItsCells)
{
    ScopeWindow *scope = openScope();
    scope->cmdAdd()->click();
    QTableWidget *grid = scope->gridChannelList();
    ASSERT_EQ(scope->scope().channels().channelCount(), 1);
    // Row 1 is the only channel; the grid takes focus so the keys reach it.
    grid->setCurrentCell(1, 1);
    grid->setFocus();
    ASSERT_TRUE(scope->visibleTicked(1));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(scope->visibleTicked(1));
    EXPECT_FALSE(scope->scope().chart().variable(0).visible);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_TRUE(scope->visibleTicked(1));
    EXPECT_EQ(scope->channelDialog(), nullptr);
    // Hides a dialog left open so each key must show it again.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        if (scope->channelDialog())
            scope->channelDialog()->hide();
        QTest::keyClick(grid, key);
        ASSERT_NE(scope->channelDialog(), nullptr) << key;
        EXPECT_TRUE(scope->channelDialog()->isVisible()) << key;
    }
    // Keys on the heading row do nothing.
    scope->channelDialog()->hide();
    // Row 0 holds the headings.
    grid->setCurrentCell(0, 1);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_FALSE(scope->channelDialog()->isVisible());
}

// A trend the user makes narrow shows the start of each selector's text.
TEST_F(ScopeWindowTest, ANarrowTrendShowsTheStartOfItsSelectors)
{
    ScopeWindow *scope = openScope();
    // Resizes from wide to narrow and lets the layout run, so the combos shrink after having shown
    // their full text.
    scope->resize(1000, 600);
    scope->resize(240, 600);
    QCoreApplication::processEvents();
    for (QComboBox *box : {scope->cmbIO(), scope->cmbAddress(), scope->cmbTrack()}) {
        ASSERT_FALSE(box->currentText().isEmpty()) << box->objectName().toStdString();
        // Cursor position 0 means the line edit shows the start of its text.
        EXPECT_EQ(box->lineEdit()->cursorPosition(), 0) << box->objectName().toStdString();
    }
}
