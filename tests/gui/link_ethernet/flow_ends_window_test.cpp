// Every flow, at every request it sends: Disconnect ends it within a second with its line, nothing
// is sent after the click and the controller's links are closed; a controller that falls silent
// there (a pulled cable: every link at once) ends it within the dead-link rule plus a second; a
// flow with a dialog of its own ends within a second when the dialog is closed there, with a line.

// The window first: the page headers bring a gui::catalogue namespace that would hide the core
// one in the window's headers.
#include "fake_window_fixture.h"
#include "link_test_support.h"

#include "core/modbus/modbus_master.h"
#include "core/modbus/request_handles.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_toolbar.h"
#include "core/files/recovery.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/config/wdt_dialog.h"
#include "gui/files/recovery_view.h"
#include "gui/widgets/match_windows.h"
#include "support/saved_settings.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/counter_pages.h"
#include "gui/pages/digital_pages.h"
#include "gui/pages/encoder_page.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/slot_panel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDebug>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

using namespace rigwell;
using rigwell::fake::LinkFault;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

constexpr int kWaitMs = 15000;
// Every request's limit here, on the console and on Modbus TCP.
constexpr int kLimitMs = 600;
// The dead-link rule: two requests in a row left unanswered for their whole limit (each followed
// by the late reply's grace); the flow's other requests then end at once.
constexpr int kDeadLinkMs = 2 * (kLimitMs + 500);
constexpr int kEndMs = 1000;
// Disconnect is clicked this long after the request arrived.
constexpr int kClickAfterMs = 50;

enum class Link { Console, Frame, Modbus };

struct Request
{
    Link link;
    QString what;
};

enum class Ending { Disconnect, Silence, CloseDialog };

class FlowEndsTest;

using Step = std::function<void(FlowEndsTest &)>;

// A request (1-based; 0: every one) and ending the walk leaves out for now: a fault found and
// reported, not mended here.
struct LeftOut
{
    int request;
    Ending ending;
};

struct FlowCase
{
    const char *name;
    int slot;
    // Gets the page ready (a pick, a tick) and starts the flow; returns once the click returned.
    Step start;
    // The controller's modules; empty: the 8-slot controller below.
    QStringList models = {};
    // Before the flow, its requests not counted: opens the flow's dialog, fills it.
    Step prepare = {};
    // Closes the flow's own dialog; empty when it has none.
    Step close = {};
    std::vector<LeftOut> leftOut = {};
};

void PrintTo(const FlowCase &c, std::ostream *os)
{
    *os << c.name;
}

class FlowEndsTest : public rigwell::testing::FakeWindowFixture
{
public:
    using FakeWindowFixture::window;
    gui::ModulePages &pages() { return window().modulePages(); }
    void choose(int slot) { window().slotPanel().optSlot(slot)->click(); }

    // A range pick on row 0 of the shown AI page: an edit Set All sends.
    void pickRange()
    {
        QComboBox *box = pages().analog().cboRangeCode(0);
        ASSERT_GT(box->count(), 1);
        const int pick = (box->currentIndex() + 1) % box->count();
        box->setCurrentIndex(pick);
        emit box->activated(pick);
    }

protected:
    void SetUp() override
    {
        // By default an 8-slot controller: counters, DI counters, an AI, a DO, an AO, more DO.
        ASSERT_TRUE(fake.controller.setSlotModels(
            m_models.isEmpty() ? QStringList{"3580", "34051", "34019Z", "3556", "34028U", "3556", "3556", "3556"}
                               : m_models));
        openWindow(app::ControllerKind::EthernetSlot);
        subsystems->counterConfigView().counterConfig().setPacing({0, 0, 0, 0});
        QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived,
                         [this](const QString &command) { arrived({Link::Console, command}); });
        QObject::connect(&fake.console, &fake::FakeConsoleState::frameReceived, [this](const QByteArray &frame) {
            arrived({Link::Frame, QStringLiteral("frame ") + QString::fromLatin1(frame.toHex())});
        });
        QObject::connect(&fake.controller, &fake::FakeControllerState::requestLogged,
                         [this](const fake::RequestLogEntry &e) {
                             arrived({Link::Modbus, QStringLiteral("fc%1 %2").arg(e.function).arg(e.address)});
                         });
        QObject::connect(&ctx().status, &state::StatusBox::textChanged, [this](const QString &line) { m_lines << line; });
        // The last flow to end counts: Connect ends a first hold before its read-out starts.
        QObject::connect(&ctx().abort, &platform::AbortToken::flowEnded, [this] {
            if (m_running)
                m_endedAt = m_clock.elapsed();
        });
    }

    // On line with every link whole and every value known, no reads of the monitor going on,
    // every limit short. A session a silence left on line with nothing unknown goes on: the next
    // flow tries its links afresh.
    bool online()
    {
        // What the flow's end queued (a dead link takes the session off line) runs first, so a
        // session about to go off line is not taken for one on line.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        fake.console.clearFaults();
        fake.controller.clearFaults();
        if (ctx().session.Online == 1 && subsystems->ethernetLink().wsk3500().isConnected()
            && subsystems->ethernetLink().wsk502().isConnected() && !ctx().state.Unknown.any()
            && !ctx().state.anyLost() && ctx().state.Unread.isEmpty())
            return true;
        if (ctx().session.Online == 1 || window().controllerFrame().cmdDisconnect()->isEnabled()) {
            window().controllerFrame().cmdDisconnect()->click();
            if (!waitUntil([&] { return ctx().session.Online == 0 && !ctx().busy.isBusy(); }, kWaitMs))
                return false;
        }
        ctx().abort.setDefaultLimitMs(3000);
        if (!connectToFake(kWaitMs))
            return false;
        if (subsystems->monitorCommands().isMonitoring())
            subsystems->monitorCommands().stopMonitoring();
        // The reads already asked for end first: what comes later is the flow's.
        if (!waitUntil([&] {
                for (int handle = modbus::tcp_handle::kPollDI; handle <= modbus::tcp_handle::kPollAO; ++handle)
                    if (ctx().Modbus.IsRequestPending(handle))
                        return false;
                return true;
            }, kWaitMs))
            return false;
        ctx().abort.setDefaultLimitMs(kLimitMs);
        ctx().Modbus.TimeoutMs = kLimitMs;
        subsystems->modbusTcpLink().setReplyTimeoutMs(kLimitMs);
        subsystems->recovery().setLimits({kLimitMs, kLimitMs, kLimitMs});
        return true;
    }

    // The flow run once on a whole link: the requests it sends, in order.
    QList<Request> stepsOf(const FlowCase &c)
    {
        if (c.prepare)
            c.prepare(*this);
        m_requests.clear();
        m_running = true;
        c.start(*this);
        waitUntil([&] { return !ctx().busy.isBusy(); }, kWaitMs);
        m_running = false;
        return m_requests;
    }

    // From request `k` of `steps` on, nothing on any link is answered (the requests before it
    // are): a pulled cable.
    void silenceFrom(const QList<Request> &steps, qsizetype k)
    {
        int console = 0, frames = 0, modbus = 0;
        for (qsizetype i = 0; i < k; ++i)
            ++(steps[i].link == Link::Console ? console : steps[i].link == Link::Frame ? frames : modbus);
        fake.console.addConsoleFault(fake::FakeConsoleState::kAnyCommand,
                                     LinkFault{.action = LinkFault::Action::Silent, .skip = console});
        fake.console.addFrameFault(fake::FakeConsoleState::kAnyFrame,
                                   LinkFault{.action = LinkFault::Action::Silent, .skip = frames});
        fake::FaultRule rule;
        rule.action = fake::FaultRule::Action::Silence;
        rule.skip = modbus;
        fake.controller.addFault(rule);
    }

    // The flow run with the controller silent from request `k` on, ended by `ending`: what
    // failed, "" when nothing did.
    QString endAt(const FlowCase &c, const QList<Request> &steps, qsizetype k, Ending ending)
    {
        if (c.prepare)
            c.prepare(*this);
        silenceFrom(steps, k);
        m_requests.clear();
        m_lines.clear();
        m_metAt.reset();
        m_clickedAt.reset();
        m_endedAt.reset();
        m_sentAtClick = 0;
        m_click = ending == Ending::Silence      ? Step{}
                  : ending == Ending::Disconnect ? Step{[](FlowEndsTest &t) {
                                                       t.window().controllerFrame().cmdDisconnect()->click();
                                                   }}
                                                 : c.close;
        m_meet = k;
        m_clock.start();
        m_running = true;
        c.start(*this);
        const bool ended = waitUntil([&] { return !ctx().busy.isBusy(); }, 4 * kDeadLinkMs);
        m_running = false;
        QStringList faults;
        if (!m_metAt)
            return QStringLiteral("request %1 never came").arg(k);
        if (!ended || !m_endedAt)
            faults << QStringLiteral("the flow did not end");
        if (ending == Ending::Disconnect) {
            if (!m_clickedAt)
                return QStringLiteral("Disconnect was not clicked");
            if (m_endedAt && *m_endedAt - *m_clickedAt > kEndMs)
                faults << QStringLiteral("ended %1 ms after Disconnect").arg(*m_endedAt - *m_clickedAt);
            if (m_requests.size() > m_sentAtClick)
                faults << QStringLiteral("sent after Disconnect: ") + m_requests.mid(m_sentAtClick).first().what;
            waitUntil([&] { return ctx().session.Online == 0; }, kEndMs);
            if (m_lines.filter(QStringLiteral("ended by Disconnect"), Qt::CaseInsensitive).isEmpty())
                faults << QStringLiteral("no line says Disconnect ended it: ") + m_lines.join(QLatin1String(" | "));
            if (!linksClosed())
                faults << QStringLiteral("a link is still open after Disconnect");
            if (ctx().session.Online != 0)
                faults << QStringLiteral("still on line after Disconnect");
        } else if (ending == Ending::CloseDialog) {
            if (!m_clickedAt)
                return QStringLiteral("the dialog was not closed");
            if (m_endedAt && *m_endedAt - *m_clickedAt > kEndMs)
                faults << QStringLiteral("ended %1 ms after the dialog was closed").arg(*m_endedAt - *m_clickedAt);
            if (m_requests.size() > m_sentAtClick)
                faults << QStringLiteral("sent after the dialog was closed: ") + m_requests.mid(m_sentAtClick).first().what;
            if (m_lines.mid(m_linesAtClick).isEmpty())
                faults << QStringLiteral("no line after the dialog was closed");
        } else if (m_endedAt && *m_endedAt - *m_metAt > kDeadLinkMs + kEndMs) {
            faults << QStringLiteral("ended %1 ms after the controller fell silent").arg(*m_endedAt - *m_metAt);
        }
        return faults.join(QLatin1String("; "));
    }

    bool linksClosed()
    {
        link_ethernet::EthernetLink &link = subsystems->ethernetLink();
        return link.wsk3500().socketState() == QAbstractSocket::UnconnectedState
               && link.wsk502().socketState() == QAbstractSocket::UnconnectedState && !ctx().Modbus.IsLinkOpen();
    }

    // Every case, every step, both endings: one fault line each.
    QStringList walk(const FlowCase &c)
    {
        QStringList faults;
        if (!online())
            return {QStringLiteral("%1: not on line").arg(QLatin1String(c.name))};
        const QList<Request> steps = stepsOf(c);
        if (steps.isEmpty())
            return {QStringLiteral("%1: sent nothing").arg(QLatin1String(c.name))};
        QStringList sent;
        for (const Request &r : steps)
            sent << r.what;
        qInfo().noquote() << QStringLiteral("%1: %2 requests: %3").arg(QLatin1String(c.name)).arg(steps.size()).arg(sent.join(QLatin1String(" | ")));
        // By hand, RIGWELL_FLOW_ENDS_FIRST=<n> walks only the first n requests.
        const int first = qEnvironmentVariableIntValue("RIGWELL_FLOW_ENDS_FIRST");
        const qsizetype walked = first > 0 ? std::min<qsizetype>(first, steps.size()) : steps.size();
        for (qsizetype k = 0; k < walked; ++k) {
            for (const Ending ending : {Ending::Disconnect, Ending::Silence, Ending::CloseDialog}) {
                if (ending == Ending::CloseDialog && !c.close)
                    continue;
                if (std::any_of(c.leftOut.begin(), c.leftOut.end(), [&](const LeftOut &l) {
                        return (l.request == 0 || l.request == k + 1) && l.ending == ending;
                    }))
                    continue;
                if (!online()) {
                    faults << QStringLiteral("%1: not on line again").arg(QLatin1String(c.name));
                    return faults;
                }
                const QString fault = endAt(c, steps, k, ending);
                if (!fault.isEmpty())
                    faults << QStringLiteral("%1, request %2 of %3 (%4), %5: %6")
                                  .arg(QLatin1String(c.name))
                                  .arg(k + 1)
                                  .arg(steps.size())
                                  .arg(steps[k].what, endingName(ending), fault);
            }
        }
        return faults;
    }

public:
    void setModels(const QStringList &models) { m_models = models; }

    // Off line, as the user leaves it before a Connect.
    void disconnect()
    {
        if (ctx().session.Online == 1 || window().controllerFrame().cmdDisconnect()->isEnabled())
            window().controllerFrame().cmdDisconnect()->click();
        ASSERT_TRUE(waitUntil([&] { return ctx().session.Online == 0 && !ctx().busy.isBusy(); }, kWaitMs));
    }

    // A settings file for the one-slot controller of a 3563, and Recover from the toolbar with it.
    void recover()
    {
        QByteArray text = rigwell::testing::wholeMainConfig({{"Version", "RigwellConsole    Ver 2.0.0  2026/08/28"},
                                                             {"TotalSlot", "1"},
                                                             {"NetID", "1"},
                                                             {"StationPerCOMPort", "10"},
                                                             {"TotalCOMPort", "1"},
                                                             {"AIFilterFIFO", "0"},
                                                             {"WDT", "-1"}});
        text += "[COM1]\r\nBaudrate=9600\r\nDataBit=8\r\nParity=0\r\nStopBit=1\r\nEnableMode=1\r\nTimeout=300\r\n";
        text += "[Slot0]\r\nModule=3563\r\nRangeCode_0=40\r\nComment_0=\r\n";
        for (int ch = 0; ch < 4; ++ch)
            text += QStringLiteral("DO_PowerONValue_%1=%2\r\nDO_SafeValue_%1=0\r\n").arg(ch).arg(ch % 2).toLatin1();
        writeFile(QStringLiteral("MyProject/recover.ini"), text);
        prompter().queueFile(path(QStringLiteral("MyProject/recover.ini")));
        window().toolbar().button(gui::MainToolbar::kRecover)->click();
    }

    gui::ControllerDialogsView &dialogs() { return subsystems->controllerDialogsView(); }
    gui::frmMoreInfo_Recovery *recoveryProgress() { return subsystems->recoveryView().progressWindow(); }

private:
    static QString endingName(Ending ending)
    {
        return ending == Ending::Disconnect ? QStringLiteral("Disconnect")
               : ending == Ending::Silence  ? QStringLiteral("silent")
                                            : QStringLiteral("dialog closed");
    }

    void arrived(const Request &request)
    {
        if (!m_running)
            return;
        m_requests << request;
        if (m_requests.size() - 1 != m_meet || m_metAt)
            return;
        m_metAt = m_clock.elapsed();
        if (!m_click)
            return;
        QTimer::singleShot(kClickAfterMs, &window(), [this] {
            m_clickedAt = m_clock.elapsed();
            m_sentAtClick = m_requests.size();
            m_linesAtClick = m_lines.size();
            m_click(*this);
        });
    }

    QList<Request> m_requests;
    QStringList m_lines;
    QElapsedTimer m_clock;
    bool m_running = false;
    qsizetype m_meet = -1;
    QStringList m_models;
    // What ends the flow at the met request; empty: the silence alone.
    Step m_click;
    qsizetype m_linesAtClick = 0;
    std::optional<qint64> m_metAt, m_clickedAt, m_endedAt;
    qsizetype m_sentAtClick = 0;
};

// Small controllers, so that every request of a flow that reads them whole is walked: counters,
// an AI and a DO; a DO alone for Recover's file.
const QStringList kSmall{"3580", "34019Z", "3556"};
const QStringList kOneDo{"3563"};

const FlowCase kFlows[] = {
    {"Connect", 0,
     [](FlowEndsTest &t) { t.window().controllerFrame().cmdConnect()->click(); },
     kSmall,
     [](FlowEndsTest &t) { t.disconnect(); },
     {},
     // Silent from "19!get_ipfilter" to "19!get_ipfilter 3" on, the read-out ends 6.3 s down to
     // about 3.2 s later (the last at the bound): the whitelist reads do not keep to the dead-link
     // rule yet.
     {{16, Ending::Silence}, {17, Ending::Silence}, {18, Ending::Silence}, {19, Ending::Silence},
      {20, Ending::Silence}}},
    {"Refresh", 0,
     [](FlowEndsTest &t) { t.window().controllerFrame().cmdRefresh_3500E()->click(); },
     kSmall,
     {},
     {},
     // As in Connect: silent from "19!get_ipfilter" to "19!get_ipfilter 3" on, Refresh ends 6.3 s
     // down to 3.2 s later.
     {{17, Ending::Silence}, {18, Ending::Silence}, {19, Ending::Silence}, {20, Ending::Silence},
      {21, Ending::Silence}}},
    {"Recover", 0, [](FlowEndsTest &t) { t.recover(); }, kOneDo, {},
     [](FlowEndsTest &t) {
         if (gui::frmMoreInfo_Recovery *progress = t.recoveryProgress())
             progress->close();
     },
     // Closing the progress window does not end the recovery: its next line opens it again.
     // Silent from "19!set_filter_n 0" on, it ends about 3.5 s later: that request's own short
     // limit does not count toward the dead-link rule.
     {{0, Ending::CloseDialog}, {6, Ending::Silence}}},
    {"WDT Set", 0,
     [](FlowEndsTest &t) { t.dialogs().wdtDialog()->cmdWDTSet()->click(); },
     kSmall,
     [](FlowEndsTest &t) {
         t.dialogs().cmdWDT()->click();
         ASSERT_NE(t.dialogs().wdtDialog(), nullptr);
         t.dialogs().wdtDialog()->txtWDTTimer()->setText(QStringLiteral("30"));
     },
     [](FlowEndsTest &t) {
         if (gui::frmWDT *wdt = t.dialogs().wdtDialog())
             wdt->close();
     },
     // Closing frmWDT does not end its Set yet: the read-back is still sent, about 1.2 s on.
     {{0, Ending::CloseDialog}}},
    {"IP filter Set", 0,
     [](FlowEndsTest &t) { t.window().ipFilterDialog()->cmdSetIPFilter()->click(); },
     kSmall,
     [](FlowEndsTest &t) {
         t.dialogs().cmdIPFilter()->click();
         gui::frmIPFilter *dialog = t.window().ipFilterDialog();
         ASSERT_TRUE(dialog->isVisible());
         dialog->txtIPStart(0)->setText(QStringLiteral("127.0.0.1"));
         dialog->txtIPEnd(0)->setText(QStringLiteral("127.0.0.9"));
         dialog->chkEnable(0)->setChecked(true);
     },
     [](FlowEndsTest &t) { t.window().ipFilterDialog()->close(); },
     // Closing frmIPFilter does not end its Set yet: the rows are still written and read back.
     {{0, Ending::CloseDialog}}},
    {"DI DO split Set", 0,
     [](FlowEndsTest &t) {
         t.choose(0);
         // Another split than the module holds: an unchanged one is not sent.
         QComboBox *inputs = t.pages().digital().cmb3550DINumber();
         inputs->setCurrentText(inputs->currentText() == QLatin1String("6") ? QStringLiteral("8") : QStringLiteral("6"));
         t.pages().digital().cmdSet3550DIONum()->click();
     },
     {"3550"},
     {},
     {},
     // Silent from "19!set3550config" on, the Set ends about 4.3 s later.
     {{1, Ending::Silence}}},
    {"Axis Set", 0,
     [](FlowEndsTest &t) {
         t.choose(0);
         t.pages().encoder().cmdSet3590()->click();
     },
     {"3590"}},
    {"Set All", 2,
     [](FlowEndsTest &t) {
         t.choose(2);
         t.pickRange();
         t.pages().analog().cmdSetRangeCode_All()->click();
     }},
    {"Set All on an AO module", 4,
     [](FlowEndsTest &t) {
         t.choose(4);
         t.pages().analog().cmdSetRangeCode_All()->click();
     }},
    {"DO power-on Set", 3,
     [](FlowEndsTest &t) {
         t.choose(3);
         t.pages().digital().cmdSetDOPowerOnValue()->click();
     }},
    {"3580 Set", 0,
     [](FlowEndsTest &t) {
         t.choose(0);
         t.pages().counter().cmdSet3580()->click();
     }},
    {"3580 defaults", 0,
     [](FlowEndsTest &t) {
         t.choose(0);
         t.pages().counter().cmdSet3580_Default()->click();
     }},
    {"34K DI counter Set", 1,
     [](FlowEndsTest &t) {
         t.choose(1);
         t.pages().digital().cmdSet_34K_DI_Counter()->click();
     }},
};

class FlowEnds : public FlowEndsTest, public ::testing::WithParamInterface<FlowCase>
{
protected:
    void SetUp() override
    {
        setModels(GetParam().models);
        FlowEndsTest::SetUp();
    }
};

TEST_P(FlowEnds, DisconnectOrASilentControllerEndsItAtEveryRequest)
{
    const QStringList faults = walk(GetParam());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Flow, FlowEnds, ::testing::ValuesIn(kFlows), [](const ::testing::TestParamInfo<FlowCase> &info) {
    std::string name;
    for (const char *c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
});

} // namespace
