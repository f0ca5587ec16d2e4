// Every flow, at every request it sends: Disconnect ends it within a second with its line, nothing
// is sent after the click and the controller's links are closed; a controller that falls silent
// there (a pulled cable: every link at once) ends it within the dead-link rule plus a second.

// The window first: the page headers bring a gui::catalogue namespace that would hide the core
// one in the window's headers.
#include "fake_window_fixture.h"
#include "link_test_support.h"

#include "core/modbus/modbus_master.h"
#include "core/modbus/request_handles.h"
#include "gui/app/controller_frame.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/counter_pages.h"
#include "gui/pages/digital_pages.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/slot_panel.h"

#include <QComboBox>
#include <QDebug>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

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

enum class Ending { Disconnect, Silence };

class FlowEndsTest;

struct FlowCase
{
    const char *name;
    int slot;
    // Gets the page ready (a pick, a tick) and starts the flow; returns once the click returned.
    std::function<void(FlowEndsTest &)> start;
};

class FlowEndsTest : public rigwell::testing::FakeWindowFixture
{
public:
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
        // An 8-slot controller: counters, DI counters, an AI, a DO, an AO, more DO.
        ASSERT_TRUE(fake.controller.setSlotModels({"3580", "34051", "34019Z", "3556", "34028U", "3556", "3556", "3556"}));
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
        QObject::connect(&ctx().abort, &platform::AbortToken::flowEnded, [this] {
            if (m_running && !m_endedAt)
                m_endedAt = m_clock.elapsed();
        });
    }

    // On line with every link whole and every value known, no reads of the monitor going on,
    // every limit short. A session a silence left on line with nothing unknown goes on: the next
    // flow tries its links afresh.
    bool online()
    {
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
        return true;
    }

    // The flow run once on a whole link: the requests it sends, in order.
    QList<Request> stepsOf(const FlowCase &c)
    {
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
        silenceFrom(steps, k);
        m_requests.clear();
        m_lines.clear();
        m_metAt.reset();
        m_clickedAt.reset();
        m_endedAt.reset();
        m_sentAtClick = 0;
        m_clickOn = ending == Ending::Disconnect ? std::optional<qsizetype>(k) : std::nullopt;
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
            if (m_lines.filter(QStringLiteral("Ended by Disconnect")).isEmpty())
                faults << QStringLiteral("no line says Disconnect ended it: ") + m_lines.join(QLatin1String(" | "));
            if (!linksClosed())
                faults << QStringLiteral("a link is still open after Disconnect");
            if (ctx().session.Online != 0)
                faults << QStringLiteral("still on line after Disconnect");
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
            for (const Ending ending : {Ending::Disconnect, Ending::Silence}) {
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
                                  .arg(steps[k].what, ending == Ending::Disconnect ? QStringLiteral("Disconnect")
                                                                                    : QStringLiteral("silent"),
                                       fault);
            }
        }
        return faults;
    }

private:
    void arrived(const Request &request)
    {
        if (!m_running)
            return;
        m_requests << request;
        if (m_requests.size() - 1 != m_meet || m_metAt)
            return;
        m_metAt = m_clock.elapsed();
        if (!m_clickOn)
            return;
        QTimer::singleShot(kClickAfterMs, &window(), [this] {
            m_clickedAt = m_clock.elapsed();
            m_sentAtClick = m_requests.size();
            window().controllerFrame().cmdDisconnect()->click();
        });
    }

    QList<Request> m_requests;
    QStringList m_lines;
    QElapsedTimer m_clock;
    bool m_running = false;
    qsizetype m_meet = -1;
    std::optional<qsizetype> m_clickOn;
    std::optional<qint64> m_metAt, m_clickedAt, m_endedAt;
    qsizetype m_sentAtClick = 0;
};

const FlowCase kFlows[] = {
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
