// The station search dialog in the main window of the serial controller, scanning the fake
// controller (stations 3 and 17) over a socat pty pair that the window's port list offers.

#include "gui/link_serial/search_dialog.h"

#include "core/platform/wait.h"
#include "gui/app/controller_frame.h"
#include "gui/subsystems/subsystems.h"
#include "main_window_fixture.h"
#include "support/serial_rig.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

#include <memory>

using namespace rigwell;
using link_serial::SearchState;
using link_serial::StationSearch;

namespace {

constexpr int kStationLimitMs = 250;

// Snapshot of whether Search, Stop and Connect are enabled, in that order. The defaulted equality
// lets one EXPECT_EQ check all three buttons together.
struct Buttons
{
    bool search;
    bool stop;
    bool connect;
    bool operator==(const Buttons &) const = default;
};

class SearchDialogTest : public rigwell::testing::MainWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.start({.units = {3, 17}, .lineBaud = 115200})) << line.errorString().toStdString();
        f.serialPorts.setNames({line.masterEnd()});
    }

    // Drops the subsystems, then pops every override cursor left on Qt's stack. Without this, an
    // hourglass left by a failed test would carry over into the next test.
    void TearDown() override
    {
        subsystems.reset();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    // The serial controller's window with its subsystems; Connect then opens the search.
    void openWindowAndSearch()
    {
        create(app::ControllerKind::SerialSlot);
        subsystems = std::make_unique<gui::Subsystems>(ctx(), window());
        ASSERT_TRUE(load());
        window().show();
        // Connect scans the port this combo shows, so this guards that the scan really goes over
        // the pty.
        ASSERT_EQ(window().controllerFrame().cmbCOMPort()->currentText(), line.masterEnd());
        window().hooks().cmdConnect_Click();
        dialog = subsystems->stationSearch();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        // Set after the dialog exists and before any Search click, so every scan in these tests
        // uses the short limit.
        dialog->search().setStationTimeoutLimitMs(kStationLimitMs);
    }

    // Blocks until done() holds, re-checking it whenever the search emits idAsked, idFound or
    // stateChanged. It is true only for a Replied result within 60 s, and ctx().abort can end the
    // wait early.
    bool waitFor(const std::function<bool()> &done)
    {
        platform::Wait wait(ctx().abort);
        StationSearch &s = dialog->search();
        wait.wakeOn(&s, &StationSearch::idAsked)
            .wakeOn(&s, &StationSearch::idFound)
            .wakeOn(&s, &StationSearch::stateChanged);
        return wait.until(done, 60000) == platform::WaitResult::Replied;
    }

    Buttons buttons() const
    {
        return {dialog->cmdSearch()->isEnabled(), dialog->cmdStop()->isEnabled(), dialog->cmdConnect()->isEnabled()};
    }
    QStringList ids() const
    {
        QStringList texts;
        for (int row = 0; row < dialog->lstID()->count(); ++row)
            texts << dialog->lstID()->item(row)->text();
        return texts;
    }
    // The main window while the search's flow runs: usable for reading, Disconnect enabled.
    bool windowLive()
    {
        // The search flow counts as busy in ctx().busy while the window stays usable: the busy
        // lock is not held, the central area and menu bar are enabled, and Disconnect stays
        // clickable.
        return !window().busyLock().isHeld() && window().centralArea()->isEnabled() && window().menuBar()->isEnabled()
               && window().controllerFrame().cmdDisconnect()->isEnabled() && ctx().busy.isBusy();
    }
    // The flow ended and Disconnect, which follows its end, has run.
    bool waitOffLine()
    {
        // Polls up to 100 times with 20 ms pauses, about 2 s in all. The end of the flow and the
        // Disconnect after it may land only after the click that started them has returned.
        const auto done = [this] { return !ctx().busy.isBusy() && !window().controllerFrame().cmdDisconnect()->isEnabled(); };
        for (int i = 0; i < 100 && !done(); ++i)
            platform::pause(ctx().abort, 20);
        return done();
    }
    bool windowFree() { return !window().busyLock().isLocked() && window().centralArea()->isEnabled(); }
    // Delivers pending deleteLater events so a dialog scheduled for deletion is really destroyed
    // and the QPointer below reads null.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    rigwell::testing::FakeSerialLine line;
    std::unique_ptr<gui::Subsystems> subsystems;
    // A QPointer, so the tests can see the dialog being destroyed by calling isNull after
    // settle().
    QPointer<gui::frmSearch> dialog;
};

} // namespace

TEST_F(SearchDialogTest, SearchStopAndConnectHandTheStationToTheMainLink)
{
    // Remembered: 9600 baud, 8 data bits, None, 1 stop bit, RTU.
    writeFile(QStringLiteral("config.ini"),
              "[Main]\r\nIP=192.168.255.1\r\nScale=Val\r\n[Search]\r\nBaud=4\r\nDatabits=0\r\nParity=0\r\n"
              "Stopbit=0\r\nMode=0\r\n");
    QList<int> opened;
    openWindowAndSearch();
    // Replaces the real open. An empty string means success; the fourth test shows a non-empty one
    // becoming the error text.
    window().hooks().OpenMBRTUConnection = [&](int netId) {
        opened << netId;
        EXPECT_NE(QApplication::overrideCursor(), nullptr); // the hourglass of Connect
        return QString();
    };

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Search List"));
    EXPECT_EQ(dialog->cmbBaud()->currentText(), QStringLiteral("9600 Baud"));
    EXPECT_EQ(dialog->cmbBaud()->count(), 8);
    EXPECT_EQ(dialog->cmbMode()->currentText(), QStringLiteral("RTU"));
    EXPECT_EQ(dialog->Label1()->text(), QStringLiteral("Net ID"));
    // Before any scan only Search is enabled, and the window stays live with no hourglass.
    EXPECT_EQ(buttons(), (Buttons{true, false, false}));
    EXPECT_TRUE(windowLive());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // While the scan runs, Search is locked and only Stop is offered.
    dialog->cmdSearch()->click();
    EXPECT_EQ(buttons(), (Buttons{false, true, false}));
    // Waits until an id beyond 20 is asked, so both 3 and 17 have had their turn.
    ASSERT_TRUE(waitFor([&] { return dialog->search().askedId() > 20; }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("21"));
    dialog->cmdStop()->click();

    // After Stop the first found id is current and selected, which enables Connect alongside
    // Search.
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("3"), QStringLiteral("17")}));
    ASSERT_NE(dialog->lstID()->currentItem(), nullptr);
    EXPECT_EQ(dialog->lstID()->currentItem()->text(), QStringLiteral("3"));
    EXPECT_TRUE(dialog->lstID()->currentItem()->isSelected());
    EXPECT_EQ(buttons(), (Buttons{true, false, true}));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("21"));

    // Lists changed after the scan: config.ini takes them, the link the scan's settings.
    dialog->cmbParity()->setCurrentIndex(2);
    // Connect passes the selected station, 3, to the open hook, with the hourglass set (see the
    // check inside the hook).
    dialog->cmdConnect()->click();
    EXPECT_EQ(opened, QList<int>{3});
    EXPECT_EQ(ctx().mbRTU.TimeoutMs, 12000);
    EXPECT_EQ(ctx().mbRTU.BaudIndex, 5);
    EXPECT_EQ(ctx().mbRTU.ParityCode, 0);
    EXPECT_EQ(ctx().mbRTU.SerialDevice, line.masterEnd());
    const QString config = QString::fromUtf8(readFile(QStringLiteral("config.ini")));
    EXPECT_TRUE(config.contains(QStringLiteral("[Search]\r\nBaud=4\r\nDatabits=0\r\nParity=2\r\nStopbit=0\r\nMode=0\r\n")))
        << config.toStdString();
    // A successful Connect shows no message box.
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());

    // The dialog is gone and the window free again.
    settle();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(windowFree());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(SearchDialogTest, ConnectWithNothingSelectedSaysSoAndALaterConnectOpens)
{
    // No config.ini is written here, so the combos show their defaults, which match the fake
    // line's 115200 8N1 RTU.
    openWindowAndSearch();
    QList<int> opened;
    window().hooks().OpenMBRTUConnection = [&](int netId) {
        opened << netId;
        return QString();
    };
    EXPECT_EQ(dialog->cmbBaud()->currentText(), QStringLiteral("115200 Baud"));
    EXPECT_EQ(dialog->cmbDatabits()->currentText(), QStringLiteral("8 Data bits"));
    EXPECT_EQ(dialog->cmbParity()->currentText(), QStringLiteral("None Parity"));
    EXPECT_EQ(dialog->cmbStopbit()->currentText(), QStringLiteral("1 Stop bit"));
    EXPECT_EQ(dialog->cmbMode()->currentText(), QStringLiteral("RTU"));

    dialog->cmdSearch()->click();
    // Stops as soon as id 1 is asked, before station 3 can answer. The ASSERT makes sure the list
    // really is empty.
    ASSERT_TRUE(waitFor([&] { return dialog->search().askedId() >= 1; }));
    dialog->cmdStop()->click();
    ASSERT_TRUE(ids().isEmpty());
    // Connect with an empty list only prompts. No [Search] section is written, and both the dialog
    // and the live window remain.
    dialog->cmdConnect()->click();
    EXPECT_EQ(f.prompter.messageTexts(), QStringList{QStringLiteral("Please select an ID first.")});
    EXPECT_FALSE(readFile(QStringLiteral("config.ini")).contains("[Search]"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(windowLive());

    dialog->cmdSearch()->click();
    // A second scan in the same dialog runs until the first station is found, and Connect then
    // opens it normally.
    ASSERT_TRUE(waitFor([&] { return !dialog->search().foundIds().isEmpty(); }));
    dialog->cmdStop()->click();
    dialog->cmdConnect()->click();
    EXPECT_EQ(opened, QList<int>{3});
    EXPECT_EQ(ctx().mbRTU.TimeoutMs, 8000);
    settle();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(windowFree());
}

TEST_F(SearchDialogTest, ClosingTheDialogDuringAScanStopsItAndGivesTheWindowBack)
{
    openWindowAndSearch();
    dialog->cmdSearch()->click();
    // Closes mid-scan once id 2 has been asked. The window is freed at once, before the deferred
    // delete runs.
    ASSERT_TRUE(waitFor([&] { return dialog->search().askedId() >= 2; }));
    dialog->close();
    EXPECT_TRUE(windowFree());
    settle();
    EXPECT_TRUE(dialog.isNull());

    // The scan's port is free for the main link, and Connect opens a new search.
    ctx().mbRTU.ComPort = 1;
    ctx().mbRTU.SerialDevice = line.masterEnd();
    EXPECT_TRUE(ctx().mbRTU.OpenLink());
    ctx().mbRTU.CloseLink();
    window().hooks().cmdConnect_Click();
    ASSERT_NE(subsystems->stationSearch(), nullptr);
    EXPECT_TRUE(subsystems->stationSearch()->isVisible());
    EXPECT_TRUE(windowLive());
    subsystems->stationSearch()->close();
    EXPECT_TRUE(windowFree());
}

TEST_F(SearchDialogTest, AnOpenThatFailsKeepsTheDialogUntilClosed)
{
    openWindowAndSearch();
    // Records whether the dialog still exists while the failing open runs inside the hook.
    QPointer<gui::frmSearch> during;
    window().hooks().OpenMBRTUConnection = [&](int) {
        // The open's waits run under the dialog: it stays and cannot be closed meanwhile.
        dialog->close();
        during = dialog;
        return QStringLiteral("the port is busy");
    };
    dialog->cmdSearch()->click();
    ASSERT_TRUE(waitFor([&] { return !dialog->search().foundIds().isEmpty(); }));
    dialog->cmdStop()->click();
    dialog->cmdConnect()->click();

    settle();
    // After a failed open the dialog survives the deferred deletes and is back in its state after
    // Stop, with Search and Connect enabled.
    ASSERT_FALSE(dialog.isNull());
    EXPECT_FALSE(during.isNull());
    EXPECT_EQ(f.prompter.messageTexts(), QStringList{QStringLiteral("MRTU connecting. the port is busy")});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(windowLive());
    EXPECT_EQ(buttons(), (Buttons{true, false, true}));

    // Only an explicit close afterwards frees the window and clears the hourglass.
    dialog->close();
    EXPECT_TRUE(windowFree());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Disconnect while the scan runs: the scan ends at once (its port is free), a line says how far it
// came, the dialog closes and the window is off line, ready for the next Connect.
TEST_F(SearchDialogTest, DisconnectDuringAScanEndsItAndClosesTheDialog)
{
    openWindowAndSearch();
    EXPECT_TRUE(windowLive());
    QStringList lines;
    // Collects every status line, since the summary may be followed by later text.
    QObject::connect(&ctx().status, &state::StatusBox::textChanged, [&lines](const QString &line) { lines << line; });
    dialog->cmdSearch()->click();
    // Waits past id 3 so station 3 is surely found. Whether 17 was reached depends on timing,
    // hence the optional ", 17" in the pattern.
    ASSERT_TRUE(waitFor([&] { return dialog->search().askedId() > 3; }));

    window().controllerFrame().cmdDisconnect()->click();

    EXPECT_FALSE(lines.filter(QRegularExpression(QStringLiteral(
                     "Station search ended by Disconnect: ids 1 to \\d+ asked; found 3(, 17)?; no station was connected\\.")))
                     .isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
    settle();
    EXPECT_TRUE(dialog.isNull());
    // Disconnect runs after the flow ends, so this polls instead of checking once.
    EXPECT_TRUE(waitOffLine());
    EXPECT_TRUE(windowFree());
    EXPECT_TRUE(window().controllerFrame().cmdConnect()->isEnabled());
    EXPECT_EQ(ctx().session.Online, 0);
    // The scan's port is closed: the main link may open it.
    ctx().mbRTU.ComPort = 1;
    ctx().mbRTU.SerialDevice = line.masterEnd();
    EXPECT_TRUE(ctx().mbRTU.OpenLink());
    ctx().mbRTU.CloseLink();
}
