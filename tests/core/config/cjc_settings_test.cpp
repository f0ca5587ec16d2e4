// The CJC dialog's and the AI filter's console work against the fake controller.

#include "core/config/cjc_settings.h"

#include "manual_link_fixture.h"
#include "support/flow_commands.h"

#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::link_ethernet;
using namespace rigwell::link_ethernet::testing;
using config::CjcSettings;
using fake::LinkFault;

namespace {

// CjcTest builds the manual link with the two slot models given and makes slot 1 current, so every
// CJC command in these tests names slot 1, as in "19!readcjc 1". It also records each reading text
// and switch state the link's events show, in order.
struct CjcTest : ManualLinkTest
{
    CjcTest() : ManualLinkTest({"3517", "34019Z"})
    {
        core.session.CurrentSlot = 1;
        // values gains one entry per shown reading. A load followed by an activate leaves two
        // entries, for example "25.30" and "25.30".
        QObject::connect(&link.events(), &LinkEvents::cjcValueShown,
                         [this](const QString &text) { values << text; });
        // switches stays empty when the status read is refused, because a refusal shows a message
        // box instead of a switch.
        QObject::connect(&link.events(), &LinkEvents::cjcStatusShown,
                         [this](bool on) { switches << on; });
    }
    // Form_Unload stops Timer1, as the load test checks. It runs in the destructor body, before
    // any member or base is destroyed.
    ~CjcTest() override { settings.Form_Unload(); }

    // The fake's raw command log goes through flowCommands together with the link's wsk3500
    // console. The result is compared with whole command texts, so the "19!" prefix and slot
    // number are part of every expectation.
    QStringList commands() const { return rigwell::testing::flowCommands(fake.console.commandLog, link.wsk3500()); }
    // Only the message boxes the prompter was asked to show; prompts() also holds input questions,
    // which FilterCountIsAskedCheckedAndSet counts separately.
    QStringList messages() const { return fixture.prompter.messageTexts(); }

    // Declared after the base, so it is built once core and the link exist. The event lambdas in
    // the constructor body may append to values and switches because all members are already built
    // by then.
    CjcSettings settings{core, link.wsk3500()};
    QStringList values;
    QList<bool> switches;
};

} // namespace

// cjcAdjustText divides the spinner integer by 100 and always keeps two decimals. For example, 123
// gives "1.23" and 7 gives "0.07". The sign survives below one, so -1 gives "-0.01".
TEST(CjcAdjust, SpinnerValueShownDividedByAHundred)
{
    const std::pair<int, const char *> cases[] = {
        {0, "0.00"}, {123, "1.23"}, {-5000, "-50.00"}, {5000, "50.00"}, {-1, "-0.01"}, {7, "0.07"}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(config::cjcAdjustText(value), QLatin1String(text)) << value;
}

// cjcAdjustArgument trims the text and returns it unchanged only when it is a plain decimal. A
// sign, a leading point and trailing zeros are kept ("+2.00", ".5"). Text that is empty or has an
// exponent, a comma, an inner space, "nan" or a second point gives nullopt.
TEST(CjcAdjust, OnlyPlainDecimalsAreSent)
{
    const std::pair<const char *, const char *> cases[] = {
        {"1.25", "1.25"}, {" -0.5 ", "-0.5"}, {".5", ".5"}, {"3", "3"}, {"+2.00", "+2.00"},
        {"abc", nullptr}, {"", nullptr},   {"1e3", nullptr}, {"1,5", nullptr}, {"1 2", nullptr},
        {"nan", nullptr}, {"1.2.3", nullptr}};
    for (const auto &[text, sent] : cases) {
        const auto argument = config::cjcAdjustArgument(QLatin1String(text));
        // A null expected pointer marks a text that must produce no argument at all.
        if (sent)
            EXPECT_EQ(argument, std::optional<QString>(QLatin1String(sent))) << text;
        else
            EXPECT_FALSE(argument) << text;
    }
}

// Form_Load reads the value and then the switch, and Form_Activate reads the value again. That
// gives three commands, two shown readings and one shown switch.
TEST_F(CjcTest, LoadReadsTheValueAndTheSwitchThenStartsTheTimer)
{
    connectAndEndTheConnect();
    // The fake's 25.3 is shown with two decimals, as "25.30".
    fake.console.cjcValue = 25.3;
    fake.console.cjcEnabled = false;
    settings.Form_Load();
    settings.Form_Activate();
    EXPECT_EQ(commands(), (QStringList{"19!readcjc 1", "19!readcjcstatus 1", "19!readcjc 1"}));
    EXPECT_EQ(values, (QStringList{"25.30", "25.30"}));
    EXPECT_EQ(switches, QList<bool>{false});
    EXPECT_TRUE(settings.Timer1().isActive());
    // The refresh timer ticks every 1000 ms.
    EXPECT_EQ(settings.Timer1().interval(), 1000);

    settings.Form_Unload();
    EXPECT_FALSE(settings.Timer1().isActive());
    // A tick called directly after unload sends nothing, so the count stays at the three load and
    // activate commands.
    settings.Timer1_Timer();
    EXPECT_EQ(commands().size(), 3);
}

// A "-1" reply to either read counts as a refusal. A refused reading shows the text "Error", while
// a refused switch shows no switch and raises a message box instead.
TEST_F(CjcTest, RefusedReadingShowsErrorAndRefusedStatusAMessage)
{
    connectAndEndTheConnect();
    fake.console.setReply(QStringLiteral("19!readcjc 1"), QStringLiteral("-1"));
    fake.console.setReply(QStringLiteral("19!readcjcstatus 1"), QStringLiteral("-1"));
    settings.Form_Load();
    EXPECT_EQ(values, QStringList{QStringLiteral("Error")});
    EXPECT_TRUE(switches.isEmpty());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Get CJC enable/disable status error!")});
}

// A tick reads only when the console has nothing pending. Any code set on pending makes the tick
// send nothing, and reset() lets the next tick send its read.
TEST_F(CjcTest, TimerTickSendsNothingWhileAnotherCommandIsPending)
{
    connectAndEndTheConnect();
    settings.Form_Load();
    // Clearing the log after load means only the ticks' commands are compared.
    fake.console.commandLog.clear();
    link.wsk3500().pending().setCode(999);
    settings.Timer1_Timer();
    EXPECT_TRUE(commands().isEmpty());
    link.wsk3500().pending().reset();
    settings.Timer1_Timer();
    EXPECT_EQ(commands(), QStringList{QStringLiteral("19!readcjc 1")});
}

// Set sends the adjustment and then the switch, where false goes as "0". It then reads both back,
// with the timer stopped for the whole run and restarted afterwards.
TEST_F(CjcTest, SetSendsTheAdjustmentAndTheSwitchWithTheTimerPausedThenReadsBack)
{
    connectAndEndTheConnect();
    settings.Form_Load();
    fake.console.commandLog.clear();
    QList<bool> timerAtSend;
    QList<bool> buttonStates;
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived,
                     [&](const QString &) { timerAtSend << settings.Timer1().isActive(); });
    QObject::connect(&settings.events(), &config::CjcEvents::setButtonEnabled,
                     [&](bool on) { buttonStates << on; });

    settings.cmdSet_Click(QStringLiteral(" 1.25 "), false);

    EXPECT_EQ(commands(), (QStringList{"19!setcjc 1 1.25", "19!setcjcstatus 1 0", "19!readcjc 1",
                                       "19!readcjcstatus 1"}));
    ASSERT_GE(timerAtSend.size(), 4);
    EXPECT_FALSE(timerAtSend.contains(true));
    // The Set button is disabled when the run starts and enabled again when it ends.
    EXPECT_EQ(buttonStates, (QList<bool>{false, true}));
    EXPECT_DOUBLE_EQ(fake.console.cjcAdjust, 1.25);
    EXPECT_FALSE(fake.console.cjcEnabled);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Set CJC ok.")});
    // The status line carries the "03:04:05" prefix seen throughout these tests, followed by the
    // switch's success text.
    EXPECT_EQ(core.status.text(), QStringLiteral("03:04:05Set CJC disable/enable ok"));
    EXPECT_EQ(switches.last(), false);
    EXPECT_TRUE(settings.Timer1().isActive());
}

// Set is pressed while a tick's reading is still waiting for its delayed reply. setcjc goes out
// only after that reply has arrived and been shown.
TEST_F(CjcTest, SetWaitsForAPendingReading)
{
    connectAndEndTheConnect();
    settings.Form_Load();
    fake.console.commandLog.clear();
    values.clear();
    QStringList valuesAtSet;
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, [&](const QString &command) {
        // This captures values at the moment setcjc reaches the fake. Finding "25.50" there proves
        // the pending reading was completed first.
        if (command.startsWith(QLatin1String("19!setcjc ")))
            valuesAtSet = values;
    });
    // The fault delays the readcjc reply by 300, long enough for the 50 ms single shot to press
    // Set during the wait.
    fake.console.addConsoleFault(QStringLiteral("readcjc"), LinkFault{LinkFault::Action::Delay, 300, 0, 1});
    // Set is pressed while the tick's reading waits for its reply.
    QTimer::singleShot(50, [&] { settings.cmdSet_Click(QStringLiteral("2"), true); });
    settings.Timer1_Timer();

    EXPECT_EQ(valuesAtSet, QStringList{QStringLiteral("25.50")});
    EXPECT_EQ(commands().mid(0, 3), (QStringList{"19!readcjc 1", "19!setcjc 1 2", "19!setcjcstatus 1 1"}));
    EXPECT_DOUBLE_EQ(fake.console.cjcAdjust, 2.0);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Set CJC ok.")});
    EXPECT_FALSE(core.status.text().contains(QStringLiteral("DataArrival")));
}

// Each text that is not a plain decimal sends nothing and raises one box naming the text. The
// timer keeps running afterwards.
TEST_F(CjcTest, AdjustmentThatIsNotANumberSendsNothing)
{
    connectAndEndTheConnect();
    settings.Form_Load();
    fake.console.commandLog.clear();
    for (const char *text : {"abc", "", "1e3"}) {
        settings.cmdSet_Click(QLatin1String(text), true);
        EXPECT_TRUE(commands().isEmpty()) << text;
    }
    EXPECT_EQ(messages().size(), 3);
    EXPECT_EQ(messages().first(), QStringLiteral("The CJC adjust value \"abc\" is not a number; nothing was sent."));
    EXPECT_TRUE(settings.Timer1().isActive());
}

// A refused value gives its own error box, but the switch is still sent and reports success, so
// two boxes appear in that order.
TEST_F(CjcTest, RefusedValueIsReportedAndTheSwitchStillSent)
{
    connectAndEndTheConnect();
    fake.console.setReply(QStringLiteral("19!setcjc 1 1.5"), QStringLiteral("-1"));
    settings.cmdSet_Click(QStringLiteral("1.5"), true);
    EXPECT_EQ(messages(), (QStringList{"Set CJC value error.", "Set CJC ok."}));
    EXPECT_TRUE(commands().contains(QStringLiteral("19!setcjcstatus 1 1")));
}

// With no connection, load, tick, Set and filter all send nothing and ask nothing, and the status
// line says the controller is not connected.
TEST_F(CjcTest, NothingIsSentOnAClosedConsole)
{
    settings.Form_Load();
    settings.Timer1_Timer();
    settings.cmdSet_Click(QStringLiteral("1"), true);
    settings.cmdFilterSetting_Click();
    EXPECT_TRUE(commands().isEmpty());
    EXPECT_TRUE(fixture.prompter.prompts().isEmpty());
    EXPECT_EQ(core.status.text(), QStringLiteral("03:04:05 Controller(10000) is not connected."));

    // A console that closes while the dialog is open: the ticks send nothing.
    connectAndEndTheConnect();
    settings.Form_Load();
    // This counts what the load sent, so only commands after the close are compared.
    const qsizetype sent = commands().size();
    // Closing the console while the dialog is open must stop both the tick and Form_Activate from
    // sending.
    link.wsk3500().close();
    settings.Timer1_Timer();
    settings.Form_Activate();
    EXPECT_EQ(commands().size(), sent);
}

TEST_F(CjcTest, SilentControllerEndsTheWaitAtItsLimit)
{
    connectAndEndTheConnect();
    // A 300 limit lets the silent fault end the wait quickly.
    core.abort.setDefaultLimitMs(300);
    fake.console.addConsoleFault(QStringLiteral("setcjc"), LinkFault{LinkFault::Action::Silent});
    // With setcjc unanswered, the switch command never goes out. The pending slot is idle again,
    // and the status says it is unknown whether the value was taken.
    settings.cmdSet_Click(QStringLiteral("1"), true);
    EXPECT_FALSE(commands().contains(QStringLiteral("19!setcjcstatus 1 1")));
    EXPECT_TRUE(link.wsk3500().pending().isIdle());
    EXPECT_EQ(core.status.text(), QStringLiteral("03:04:05 Set CJC error! no reply to \"setcjc 1 1\", which cannot be "
                                                 "read back: whether it was taken is not known"));
}

// Each click reads get_filter_n and shows the count in the question. Only trimmed whole numbers
// from 5 to 20 are set, then read back and shown. Every other answer gets one box and sends
// nothing more, while empty text or cancel gets no box.
TEST_F(CjcTest, FilterCountIsAskedCheckedAndSet)
{
    connectAndEndTheConnect();
    const struct
    {
        std::optional<QString> answer;
        bool sent;
        int messages;   // boxes after the prompt
    } cases[] = {
        {QStringLiteral("10"), true, 1},
        {QStringLiteral(" 20 "), true, 1},
        {QStringLiteral("abc"), false, 1},
        {QStringLiteral("30"), false, 1},
        {QStringLiteral("4"), false, 1},
        {QStringLiteral("7.5"), false, 1},
        {QString(), false, 0},
        {std::nullopt, false, 0},
    };
    for (const auto &c : cases) {
        const QString label = c.answer.value_or(QStringLiteral("<cancel>"));
        // The fake is reset to 4 each round, so the question text and the unsent cases expect 4.
        fake.console.filterCount = 4;
        fake.console.commandLog.clear();
        // A fresh prompter per round makes prompts() count only this click.
        fixture.prompter = {};
        fixture.prompter.queueInput(c.answer);
        settings.cmdFilterSetting_Click();

        // The question itself plus the boxes that followed it.
        ASSERT_EQ(fixture.prompter.prompts().size(), 1 + c.messages) << label.toStdString();
        EXPECT_EQ(fixture.prompter.prompts().first().text,
                  QStringLiteral("Set FIFO count of moving average filter. The number can be 5~20. It is 4 now."));
        if (c.sent) {
            const QString n = c.answer->trimmed();
            // The count is read back before it is shown.
            EXPECT_EQ(commands(), (QStringList{"19!get_filter_n", "19!set_filter_n " + n, "19!get_filter_n"}))
                << label.toStdString();
            EXPECT_EQ(messages(), QStringList{"FIFO count of moving average filter=" + n});
            // The stored count is the read-back value; for " 20 " that is 20.
            EXPECT_EQ(s.AIFilterFIFO, n.toInt());
        } else {
            EXPECT_EQ(commands(), QStringList{"19!get_filter_n"}) << label.toStdString();
            EXPECT_EQ(s.AIFilterFIFO, 4);
        }
    }
}

// The read before the question fails (refused, unanswered): nothing is asked or sent, and the
// count read before is unknown until the next read confirms it (a save refuses naming it).
TEST_F(CjcTest, AFailedReadOfTheFilterCountLeavesItUnknown)
{
    // Each fault hits the read that comes before the question, so nothing is asked or set, and the
    // count becomes unknown.
    connectAndEndTheConnect();
    // A 300 limit ends the silent case quickly.
    core.abort.setDefaultLimitMs(300);
    const struct
    {
        const char *what;
        LinkFault fault;
    } faults[] = {
        {"refused", {LinkFault::Action::MinusOne}},
        {"no reply", {LinkFault::Action::Silent, 0, 0, 1}},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.what);
        // Known at the start of each round, because the previous round ended with a whole read.
        ASSERT_TRUE(s.aiFilterCount().known());
        fake.console.addConsoleFault(QStringLiteral("get_filter_n"), f.fault);
        fake.console.commandLog.clear();
        fixture.prompter = {};
        settings.cmdFilterSetting_Click();
        // Faults are cleared so the second click's read succeeds normally.
        fake.console.clearFaults();
        EXPECT_TRUE(fixture.prompter.prompts().isEmpty());
        EXPECT_EQ(commands(), QStringList{"19!get_filter_n"});
        EXPECT_FALSE(s.aiFilterCount().known());
        // Read again whole (the user cancels the question): known again.
        fixture.prompter.queueInput(std::nullopt);
        settings.cmdFilterSetting_Click();
        EXPECT_TRUE(s.aiFilterCount().known());
    }
}

// The set's own reply is no confirmation: "0" or "12" to a set of 10 while the controller keeps
// its count is a failure that names the count the controller reads back, which is kept.
TEST_F(CjcTest, FilterCountIsConfirmedByItsReadBackNotByTheSetsReply)
{
    connectAndEndTheConnect();
    // Each reply is accepted as an answer, but the fake still holds 4. No box is shown, 4 is kept,
    // and the status names both 4 and 10.
    for (const char *reply : {"0", "12"}) {
        SCOPED_TRACE(reply);
        fake.console.filterCount = 4;
        fixture.prompter = {};
        // The Answer action replaces the set_filter_n reply with the given text.
        fake.console.addConsoleFault(QStringLiteral("set_filter_n"),
                                     {LinkFault::Action::Answer, 0, 0, 1, {}, QString::fromLatin1(reply)});
        fixture.prompter.queueInput(QStringLiteral("10"));
        settings.cmdFilterSetting_Click();
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        EXPECT_EQ(s.AIFilterFIFO, 4);
        EXPECT_TRUE(core.status.text().contains(QStringLiteral("the FIFO count: the controller holds 4, not 10")))
            << core.status.text().toStdString();
    }
}

// A count the controller refuses, garbles or leaves unanswered is neither shown as the new count
// nor kept for the next save; the status line says "refused" only of a refusal, and what the
// controller holds by its read-back.
TEST_F(CjcTest, AFilterCountTheControllerDoesNotConfirmIsNeitherShownNorKept)
{
    // Refused, garbled and silent sets all keep 4 and show no new count. Only the refusal is
    // reported as "was refused"; the other two read as no reply and name what the controller
    // holds.
    connectAndEndTheConnect();
    const struct
    {
        const char *what;
        std::function<void(CjcTest &)> fault;
        const char *line;
    } faults[] = {
        {"refused", [](CjcTest &t) { t.fake.console.addConsoleFault(QStringLiteral("set_filter_n"), {LinkFault::Action::MinusOne}); },
         "\"set_filter_n 10\" was refused; the controller holds 4."},
        {"garbled", [](CjcTest &t) { t.fake.console.setReply(QStringLiteral("19!set_filter_n 10"), QStringLiteral("1O")); },
         "no reply to \"set_filter_n 10\"; the FIFO count: the controller holds 4, not 10."},
        {"silent",
         [](CjcTest &t) {
             // The limit is shortened only for the silent case.
             t.core.abort.setDefaultLimitMs(300);
             t.fake.console.addConsoleFault(QStringLiteral("set_filter_n"), {LinkFault::Action::Silent});
         },
         "no reply to \"set_filter_n 10\"; the FIFO count: the controller holds 4, not 10."},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.what);
        // Faults are cleared each round so one case's set_filter_n fault does not reach the next.
        fake.console.clearFaults();
        fake.console.filterCount = 4;
        fixture.prompter = {};
        f.fault(*this);
        fixture.prompter.queueInput(QStringLiteral("10"));
        settings.cmdFilterSetting_Click();
        EXPECT_EQ(s.AIFilterFIFO, 4);
        EXPECT_TRUE(messages().filter(QStringLiteral("FIFO count of moving average filter=")).isEmpty()) << messages().join('|').toStdString();
        EXPECT_TRUE(core.status.text().endsWith(QStringLiteral(" AI filter: ") + QLatin1String(f.line)))
            << core.status.text().toStdString();
    }
}

// A count whose set got no answer in time but that the controller took: its read-back shows it
// taken, so the set succeeds; no line says it was not taken.
TEST_F(CjcTest, AFilterCountWhoseReplyWasLostIsTakenWhenItsReadBackShowsIt)
{
    // The set's reply arrives after the 300 limit, but the read-back shows 10. The set therefore
    // succeeds, with its box, and without any "AI filter" status line.
    connectAndEndTheConnect();
    core.abort.setDefaultLimitMs(300);
    fake.console.filterCount = 4;
    fake.console.addConsoleFault(QStringLiteral("set_filter_n"), {LinkFault::Action::Delay, 600, 0, 1});
    fixture.prompter.queueInput(QStringLiteral("10"));
    settings.cmdFilterSetting_Click();
    EXPECT_EQ(fake.console.filterCount, 10);
    EXPECT_EQ(s.AIFilterFIFO, 10);
    EXPECT_EQ(messages(), QStringList{"FIFO count of moving average filter=10"}) << core.status.text().toStdString();
    EXPECT_FALSE(core.status.text().contains(QStringLiteral("AI filter"))) << core.status.text().toStdString();
}

// A CJC Set whose adjustment is refused, unanswered or cut reports failure and says so; the
// dialog then shows the reading the controller gives, not the value typed.
TEST_F(CjcTest, AnAdjustmentNotConfirmedFailsTheSetAndShowsTheControllersReading)
{
    // Refused, silent and cut adjustments each make Set return false and say what failed.
    // Afterwards the dialog shows the controller's 25.50 rather than the typed 1.5.
    connectAndEndTheConnect();
    core.abort.setDefaultLimitMs(300);
    // Loading first means a reading is shown before any failure.
    settings.Form_Load();
    const struct
    {
        const char *what;
        std::function<void(CjcTest &)> fault;
        const char *line;   // the status line (or, for the refusal, the box) that says what failed
    } faults[] = {
        {"refused", [](CjcTest &t) { t.fake.console.addConsoleFault(QStringLiteral("setcjc"), {LinkFault::Action::MinusOne}); },
         "Set CJC value error."},
        {"silent", [](CjcTest &t) { t.fake.console.addConsoleFault(QStringLiteral("setcjc"), {LinkFault::Action::Silent}); },
         "03:04:05 Set CJC error! no reply to \"setcjc 1 1.5\", which cannot be read back: whether it was taken is not known"},
        // Cut after its first byte, the refusal is no whole reply: the wait ends at its limit.
        {"cut", [](CjcTest &t) { t.fake.console.setReply(QStringLiteral("19!setcjc 1 1.5"), QStringLiteral("-")); },
         "03:04:05 Set CJC error! no reply to \"setcjc 1 1.5\", which cannot be read back: whether it was taken is not known"},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.what);
        fake.console.clearFaults();
        // clearReplies also removes the "cut" reply set by an earlier round.
        fake.console.clearReplies();
        fixture.prompter = {};
        values.clear();
        f.fault(*this);
        EXPECT_FALSE(settings.cmdSet_Click(QStringLiteral("1.5"), true));
        // Boxes and status are joined so one check finds the failure line wherever it was
        // reported.
        const QString said = messages().join(u'|') + u'|' + core.status.text();
        EXPECT_TRUE(said.contains(QLatin1String(f.line))) << said.toStdString();
        // Only the refusal may still show "Set CJC ok.", since in that case the switch is sent and
        // succeeds afterwards.
        EXPECT_TRUE(messages().filter(QStringLiteral("Set CJC ok.")).isEmpty() || std::string(f.what) == "refused");
        ASSERT_FALSE(values.isEmpty());
        EXPECT_EQ(values.last(), QStringLiteral("25.50"));
        EXPECT_TRUE(link.wsk3500().pending().isIdle());
    }
    fake.console.clearFaults();
    fake.console.clearReplies();
    // With every fault and reply cleared, the same Set returns true.
    EXPECT_TRUE(settings.cmdSet_Click(QStringLiteral("1.5"), true));
}

// The switch is confirmed by its read-back, not by the set's reply: a "0" that changed nothing,
// or a read-back that differs, fails the Set with a line naming the switch and what the
// controller holds, shows no "Set CJC ok." and leaves the dialog on the controller's switch.
TEST_F(CjcTest, ASwitchTheControllerDoesNotHoldFailsTheSetAndTheDialogShowsItsSwitch)
{
    // The controller starts enabled and Set asks for disabled. In the first case, a "0" answer
    // that changed nothing leaves it enabled. In the second, two faked "1" read-backs fail the Set
    // although the controller took 0. Both cases end with no boxes and the same status line.
    connectAndEndTheConnect();
    const struct
    {
        const char *what;
        const char *word;
        const char *reply;
        const char *line;
        bool after;   // the switch the controller holds after the run
        int times;    // answers so faulted (a read asked again to confirm it meets it twice)
    } cases[] = {
        {"set answered, not carried out", "setcjcstatus", "0",
         "03:04:05 Set CJC error! the CJC switch of slot 1: the controller holds 1, not 0", true, 1},
        {"read-back differs", "readcjcstatus", "1",
         "03:04:05 Set CJC error! the CJC switch of slot 1: the controller holds 1, not 0", false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake.console.cjcEnabled = true;
        fixture.prompter = {};
        switches.clear();
        fake.console.addConsoleFault(QLatin1String(c.word), {LinkFault::Action::Answer, 0, 0, c.times, {}, QLatin1String(c.reply)});
        EXPECT_FALSE(settings.cmdSet_Click(QStringLiteral("1.5"), false));
        EXPECT_EQ(core.status.text(), QLatin1String(c.line));
        EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
        EXPECT_EQ(fake.console.cjcEnabled, c.after);
        ASSERT_FALSE(switches.isEmpty());
        // The last switch shown matches what the fake actually holds after the run.
        EXPECT_EQ(switches.last(), c.after);
        fake.console.clearFaults();
    }
}
