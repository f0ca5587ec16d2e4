// A user's journey across flows: seeded sequences of ordinary actions on the main window against
// the fake controller, with what the window sent, wrote and saved checked after every step; and
// the flow runner's rule that no flow starts while another waits, on either link.
#include "fake_window_fixture.h"
#include "journey_faults.h"
#include "serial_window_fixture.h"

#include "core/app/app_settings.h"
#include "core/catalogue/range_codes.h"
#include "core/config/set_all.h"
#include "core/files/recovery.h"
#include "core/ini/ini_file.h"
#include "core/io_tables/io_table_model.h"
#include "core/io_tables/io_tables.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/link_serial/station_search.h"
#include "core/platform/wait.h"
#include "core/watchdog/watchdog_results.h"
#include "gui/app/main_toolbar.h"
#include "gui/config/cjc_dialog.h"
#include "gui/config/controller_dialogs_view.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/config/wdt_dialog.h"
#include "gui/files/recovery_view.h"
#include "gui/widgets/match_windows.h"
#include "gui/link_serial/search_dialog.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/counter_pages.h"
#include "gui/pages/digital_pages.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/page_hooks.h"
#include "support/serial_rig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest-spi.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>

using namespace rigwell;
using rigwell::link_ethernet::testing::waitUntil;
using rigwell::testing::FaultKind;
using rigwell::testing::FaultLink;
using rigwell::testing::FaultPlan;

namespace {

constexpr int kWaitMs = 15000;
// Where the fake controller listens; the window opens with it typed in the address box.
const QString kFakeAddress = QStringLiteral("127.0.0.1");
constexpr int kAiSlot = 0;
constexpr int kCounterSlot = 2;
constexpr int kAiChannels = 8;
constexpr int kDoSlot = 1;
constexpr int kDoChannels = 16;
constexpr int kAoSlot = 5;
constexpr int kAoChannels = 4;

// A console command that sets and one that reads, as the controller's command words go.
bool isSet(const QString &command)
{
    return command.mid(3).startsWith(QLatin1String("set"), Qt::CaseInsensitive);
}
bool isRead(const QString &command)
{
    return command.mid(3).startsWith(QLatin1String("get"), Qt::CaseInsensitive)
           || command.mid(3).startsWith(QLatin1String("read"), Qt::CaseInsensitive);
}
bool isOkLine(const QString &line)
{
    static const QRegularExpression ok(QStringLiteral("\\bok\\b"), QRegularExpression::CaseInsensitiveOption);
    return ok.match(line).hasMatch();
}
bool isTroubleLine(const QString &line)
{
    static const QRegularExpression trouble(QStringLiteral("error|refused|failed|not |cannot|differ"),
                                            QRegularExpression::CaseInsensitiveOption);
    return trouble.match(line).hasMatch();
}

// What one step did, in order: "> command" for what the fake received, "= line" for a status line.
using Trail = QStringList;

// An "ok" line that follows a set with no read after it. The sets in `withoutRead` (the start
// of their command) have no read in the controller's protocol: their reply is all that
// confirms them.
QStringList okBeforeReadBack(const Trail &trail, const QStringList &withoutRead = {})
{
    QStringList found;
    QString unreadSet;
    for (const QString &event : trail) {
        const QString text = event.mid(2);
        if (event.startsWith(QLatin1Char('>'))) {
            const auto hasNoRead = [&text](const QString &start) { return text.startsWith(start); };
            if (isSet(text) && std::any_of(withoutRead.begin(), withoutRead.end(), hasNoRead))
                continue;
            if (isSet(text))
                unreadSet = text;
            else if (isRead(text))
                unreadSet.clear();
        } else if (isOkLine(text) && !unreadSet.isEmpty()) {
            found << QStringLiteral("\"%1\" came after \"%2\" with nothing read back").arg(text, unreadSet);
        }
    }
    return found;
}

QStringList setsSentTwice(const Trail &trail)
{
    QStringList seen;
    QStringList twice;
    for (const QString &event : trail) {
        const QString text = event.mid(2);
        if (!event.startsWith(QLatin1Char('>')) || !isSet(text))
            continue;
        if (seen.contains(text))
            twice << text;
        seen << text;
    }
    return twice;
}

// The range codes a settings file holds for the AI slot, as the file writes them.
QStringList savedRangeCodes(const QString &path)
{
    ini::IniFile file(path);
    QStringList codes;
    for (int ch = 0; ch < kAiChannels; ++ch)
        codes << file.GetKey(QStringLiteral("Slot%1").arg(kAiSlot), QStringLiteral("RangeCode_%1").arg(ch));
    return codes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The steps and checks of a journey on the window of `Fixture`; the link kind fills in how to
// reach the controller and what the fake holds.
enum class Step { Connect, ConnectRefused, Disconnect, LinkLost, Pick, PickAndSetAll, AoValuesSetAll, DoValues,
                  OutputValuesOffLine, ClicksInSetAll, CounterDefaults, Watchdog, Whitelist, Cjc, AiFilter,
                  SaveAs, SaveDefault, LoadSaved, LoadBroken, Slot, Monitor, Refresh, SwapModule, Recover, ConnectCut,
                  DisconnectInReadOut, KindSwitchAndBack, WatchdogAcrossControllers, OffLineCounterPages,
                  PickSwapRefresh };

// What a step may show beside its own lines: nothing, one message box, or the runner's
// refusals of actions clicked while it waited.
enum class Expect { Nothing, OneBox, Refusals, CheckedInStep };

template <typename Fixture>
class JourneyOf : public Fixture, public ::testing::WithParamInterface<quint32>
{
protected:
    // What the link kind adds.
    virtual fake::FakeConsoleState &console() = 0;
    virtual bool connectController() = 0;
    // Connect where nothing answers: true when it was tried.
    virtual bool connectRefused() = 0;
    virtual void loseLink() = 0;
    virtual void setAll() = 0;
    virtual QList<Step> steps() const = 0;
    virtual void refresh() {}
    virtual void recover(const QString &) {}
    // Connect while the fake stops answering part-way through the read-out; false when not offered.
    virtual bool connectCut() { return false; }
    // The first request of the read-out that got no answer.
    virtual QString cutAt() const { return {}; }
    // Puts another module of the same family in the AI slot of the fake.
    virtual void swapModule() {}
    // Set All, the controller slow with the first range: Set All and Disconnect clicked meanwhile.
    virtual void setAllWithClicks()
    {
        holdConsoleReply(QStringLiteral("SetRangeCode"));
        QTimer::singleShot(100, [&] {
            this->window().modulePages().hooks().SetAllTCP();
            // Disconnect would end the flow: Connect is the other click refused meanwhile.
            this->window().hooks().cmdConnect_Click();
        });
        setAll();
    }
    // The AO and DO power-on and safe values typed on their pages: on line then Set (the fake
    // must hold them as the same run converted them), off line kept for the next save; false
    // when the link kind does not offer them.
    virtual bool aoValuesSetAll(QRandomGenerator &, QString &) { return false; }
    virtual bool doValues(QRandomGenerator &, QString &) { return false; }
    virtual bool outputValuesOffLine(QRandomGenerator &, QString &) { return false; }
    // What a save off line must hold of them: the controller's values, or a loaded file's.
    virtual void outputsFromController() {}
    virtual void outputsFromFile(const QString &) {}
    // A save's AO and DO values: the controller's on line, off line the shown values with the edits.
    virtual void checkSavedOutputs(const QString &, const QString &) {}
    // The AO page, when it is the page shown.
    virtual void checkAoPage(const QString &) {}
    // The controller's dialogs (watchdog, whitelist, CJC, AI filter), on line; leaves `done`
    // empty when the link kind does not offer them.
    virtual Expect dialogStep(Step, QRandomGenerator &, QString &) { return Expect::Nothing; }
    // The settings file's [Config] keys the controller's dialogs set, each with the values a
    // save on line may write (the controller's); none when the link kind does not check them.
    virtual QMap<QString, QStringList> controllerConfig() { return {}; }
    // The steps of one controller session on screen; leave `done` empty where not offered.
    virtual Expect sessionStep(Step, QRandomGenerator &, QString &) { return Expect::Nothing; }
    // A check after every step that was run.
    virtual void afterStep(const QString &) {}
    // The links the link kind can put one fault on, the fault armed, and every link made whole
    // again (the fault taken away, an unplugged adapter plugged in).
    virtual QList<FaultLink> faultLinks() const { return {}; }
    virtual void armFault(const FaultPlan &) {}
    virtual void healLinks() {}
    virtual void closeConnectDialog() {}

    // The reply to `word` held 400 ms, so that clicks land in the flow's wait. A console that
    // fell silent for good answers nothing, not even that reply.
    void holdConsoleReply(const QString &word)
    {
        if (m_faultMet && !m_healed && m_plan.kind == FaultKind::Silent && m_plan.link == FaultLink::Console)
            return;
        console().addConsoleFault(word, {fake::LinkFault::Action::Delay, 400, 0, 1});
    }

    // The link kind reports each request its fake takes on `link` and the one the fault met:
    // whether the controller carried that one out, and whether it was a write.
    void requestOnLink(FaultLink link)
    {
        if (m_faultMet && m_plan.kind == FaultKind::Silent && link == m_plan.link)
            m_afterSilence << this->ctx().busy.runningFlow();
    }
    // A request the link answered after all is no wait on a dead link.
    void requestOnLink(FaultLink link, const QString &request, bool answered)
    {
        if (answered)
            return;
        if (m_faultMet && m_plan.kind == FaultKind::Silent && link == m_plan.link)
            m_silentRequests << request;
        requestOnLink(link);
    }
    void faultMet(const QString &request, bool served, bool write)
    {
        if (!m_faultArmed || m_faultMet)
            return;
        m_faultMet = true;
        m_faultRequest = request;
        m_faultServed = served;
        m_faultOnWrite = write;
        if (qEnvironmentVariableIsSet("RIGWELL_JOURNEY_TRAIL"))
            trail << QStringLiteral("! the fault met ") + request;
        if (m_plan.kind == FaultKind::Silent)
            m_afterSilence << this->ctx().busy.runningFlow();
    }

    // Every console command the fake takes and every status line, in one order.
    void recordTrail()
    {
        QObject::connect(&console(), &fake::FakeConsoleState::commandReceived,
                         [this](const QString &command) { trail << QStringLiteral("> ") + command; });
        QObject::connect(&this->ctx().status, &state::StatusBox::textChanged,
                         [this](const QString &line) { trail << QStringLiteral("= ") + line; });
    }

    gui::AnalogPage &analog() { return this->window().modulePages().analog(); }

    // The fake's codes in the form a file writes them.
    QStringList fakeRangeCodes()
    {
        QStringList codes;
        for (int ch = 0; ch < kAiChannels; ++ch)
            codes << QStringLiteral("%1").arg(console().consoleSlots[kAiSlot].rangeCodes[size_t(ch)], 2, 16,
                                              QLatin1Char('0')).toUpper();
        return codes;
    }

    void goOffline()
    {
        m_online = false;
        m_pickPending = false;
        // What the window shows now is what the controller confirmed: a save writes that.
        m_expected = fakeRangeCodes();
        outputsFromController();
        m_expectedConfig = controllerConfig();
    }

    // Saves through `save` into `file`; what it holds is what the controller holds on line, or
    // what was loaded or last read off line.
    // True when the save was refused for values a failed read or read-back left unknown: it
    // writes nothing and its one box names them.
    bool checkSave(const QString &done, const QString &file, const std::function<void()> &save)
    {
        const QStringList expected = m_online ? fakeRangeCodes() : m_expected;
        // The file a save replaces is set aside, so that whatever the save writes is seen; a
        // refused save wrote nothing and left it as it was (a later Load may take it).
        const QString aside = file + QStringLiteral(".before");
        QFile::remove(aside);
        const bool hadFile = QFile::rename(file, aside);
        // The settings file is judged by what was unknown when the save began: the exports'
        // read-back after it may leave more unknown, which the next save must refuse.
        const QStringList unknown = this->ctx().state.lostNames();
        const QStringList unread = this->ctx().state.Unread;
        save();
        if (!unknown.isEmpty() || !unread.isEmpty()) {
            EXPECT_FALSE(QFile::exists(file)) << done.toStdString();
            if (hadFile)
                QFile::rename(aside, file);
            const QStringList boxes = this->prompter().messageTexts();
            const QString named = unread.isEmpty()
                                      ? QStringLiteral("Not known: ") + unknown.join(QStringLiteral("; "))
                                      : QStringLiteral("Not read: ") + unread.join(QStringLiteral("; "));
            EXPECT_TRUE(!boxes.isEmpty() && boxes.last().contains(named))
                << done.toStdString() << ": " << boxes.value(boxes.size() - 1).toStdString();
            return true;
        }
        QFile::remove(aside);
        if (expected.isEmpty()) {
            // Nothing shown yet: whatever is written must not pass for a controller's settings.
            EXPECT_FALSE(QFile::exists(file) && !savedRangeCodes(file).filter(QRegularExpression(QStringLiteral("^[0-9A-F]{2}$"))).isEmpty()
                         && this->prompter().messageTexts().isEmpty())
                << done.toStdString();
            return false;
        }
        if (!QFile::exists(file)) {
            ADD_FAILURE() << done.toStdString() << ": not saved";
            return false;
        }
        EXPECT_EQ(savedRangeCodes(file), expected) << done.toStdString();
        checkSavedOutputs(done, file);
        const QMap<QString, QStringList> config = m_online ? controllerConfig() : m_expectedConfig;
        ini::IniFile saved(file);
        for (auto it = config.begin(); it != config.end(); ++it) {
            const QString value = saved.GetKey(QStringLiteral("Config"), it.key());
            EXPECT_TRUE(it.value().contains(value)) << done.toStdString() << ": " << it.key().toStdString() << "="
                                                    << value.toStdString() << ", expected one of "
                                                    << it.value().join(QLatin1String(" | ")).toStdString();
        }
        return false;
    }

    // Picks another range on a channel of the AI page; false when there is none to pick.
    bool pickRange(QRandomGenerator &random, QString &done)
    {
        this->window().slotPanel().optSlot_Click(kAiSlot);
        const int ch = int(random.bounded(kAiChannels));
        QComboBox *box = analog().cboRangeCode(ch);
        if (box->count() < 2)
            return false;
        const int pick = (box->currentIndex() + 1 + int(random.bounded(box->count() - 1))) % box->count();
        done = QStringLiteral("pick %1 on channel %2").arg(box->itemText(pick)).arg(ch);
        box->setCurrentIndex(pick);
        emit box->activated(pick);
        return true;
    }

    // Runs one step and says what it may show beside its own lines.
    Expect run(Step step, QRandomGenerator &random, QString &done)
    {
        switch (step) {
        case Step::Connect:
            if (m_online)
                break;
            done = QStringLiteral("Connect");
            EXPECT_TRUE(connectController()) << done.toStdString();
            m_online = true;
            m_swapped = false;
            checkPageShowsState(done);
            break;
        case Step::ConnectRefused:
            if (m_online || !connectRefused())
                break;
            done = QStringLiteral("Connect where nothing answers");
            // The window keeps what it showed: the file or the controller read before.
            return Expect::OneBox;
        case Step::Disconnect:
            if (!m_online)
                break;
            done = QStringLiteral("Disconnect");
            this->window().controllerFrame().cmdDisconnect()->click();
            EXPECT_TRUE(waitUntil([&] { return this->ctx().session.Online == 0; }, kWaitMs));
            goOffline();
            break;
        case Step::LinkLost:
            if (!m_online)
                break;
            done = QStringLiteral("the link lost");
            loseLink();
            EXPECT_TRUE(waitUntil([&] { return this->ctx().session.Online == 0; }, kWaitMs));
            goOffline();
            return Expect::OneBox;
        case Step::Pick:
            if ((!m_online && m_expected.isEmpty()) || !pickRange(random, done))
                break;
            m_pickPending = m_online;
            if (!m_online) {
                // Off line the pick joins the file at the next save; on line it is no
                // controller's value until Set All has read it back.
                const QString model = this->window().slotPanel().Tag(kAiSlot);
                m_expected.clear();
                for (int ch = 0; ch < kAiChannels; ++ch)
                    m_expected << QStringLiteral("%1")
                                      .arg(catalogue::RangeTextToCode(this->ctx().session.RangeText, model,
                                                                      analog().cboRangeCode(ch)->currentText(), ch),
                                           2, 16, QLatin1Char('0'))
                                      .toUpper();
            }
            break;
        case Step::PickAndSetAll:
            if (!m_online || !pickRange(random, done))
                break;
            done += QStringLiteral(", Set All");
            setAll();
            m_pickPending = false;
            checkPageShowsState(done);
            break;
        case Step::AoValuesSetAll:
            if (!m_online || !aoValuesSetAll(random, done))
                break;
            break;
        case Step::DoValues:
            if (!m_online || !doValues(random, done))
                break;
            break;
        case Step::OutputValuesOffLine:
            if (m_online || m_expected.isEmpty() || !outputValuesOffLine(random, done))
                break;
            break;
        case Step::ClicksInSetAll: {
            if (!m_online || !pickRange(random, done))
                break;
            // The controller takes a while with the first range: the user clicks on meanwhile.
            done += QStringLiteral(", Set All with Set All and Connect clicked in its wait");
            setAllWithClicks();
            m_pickPending = false;
            return Expect::Refusals;
        }
        case Step::CounterDefaults:
            if (!m_online)
                break;
            done = QStringLiteral("counter defaults");
            this->window().slotPanel().optSlot_Click(kCounterSlot);
            this->window().modulePages().hooks().cmdSet3580_Default_Click();
            break;
        case Step::Watchdog:
        case Step::Whitelist:
        case Step::Cjc:
        case Step::AiFilter:
            // On line; off line the link kind decides (a file shown fills some of them).
            return dialogStep(step, random, done);
        case Step::SaveAs: {
            const QString file = this->path(QStringLiteral("MyProject/journey%1.ini").arg(++m_saves));
            done = QStringLiteral("Save As ") + file;
            const bool refused = checkSave(done, file, [&] {
                // Refused before its dialog while nothing was read or loaded: no name is taken.
                if (this->ctx().session.ShownFrom != state::SessionState::Source::Nothing)
                    this->prompter().queueFile(file);
                this->window().hooks().mnuFileSaveAs_Click();
            });
            if (refused)
                return Expect::OneBox;
            if (QFile::exists(file) && !m_expected.isEmpty())
                m_lastSaved = file;
            if (m_online && QFile::exists(file))
                m_lastSaved = file;
            break;
        }
        case Step::SaveDefault: {
            done = QStringLiteral("Save Default");
            if (checkSave(done, this->ctx().session.DefaultSettingsFile,
                          [&] { this->window().Toolbar_ButtonMenuClick(QStringLiteral("SaveDefault")); }))
                return Expect::OneBox;
            break;
        }
        case Step::LoadSaved:
            if (m_online || m_lastSaved.isEmpty())
                break;
            done = QStringLiteral("Load ") + m_lastSaved;
            this->prompter().queueFile(m_lastSaved);
            this->window().hooks().mnuFileLoad_Click();
            m_expected = savedRangeCodes(m_lastSaved);
            outputsFromFile(m_lastSaved);
            {
                ini::IniFile loaded(m_lastSaved);
                const QStringList keys = controllerConfig().keys();
                m_expectedConfig.clear();
                for (const QString &key : keys)
                    m_expectedConfig.insert(key, {loaded.GetKey(QStringLiteral("Config"), key)});
            }
            break;
        case Step::LoadBroken: {
            if (m_online)
                break;
            const QString file = this->path(QStringLiteral("MyProject/broken.ini"));
            this->writeFile(QStringLiteral("MyProject/broken.ini"), "[Config]\r\nController=Q-38");
            done = QStringLiteral("Load a cut file");
            this->prompter().queueFile(file);
            this->window().hooks().mnuFileLoad_Click();
            return Expect::OneBox;
        }
        case Step::Slot: {
            const int total = this->ctx().state.TotalSlot;
            if (total <= 0)
                break;
            const int slot = int(random.bounded(total));
            done = QStringLiteral("slot %1").arg(slot);
            this->window().slotPanel().optSlot_Click(slot);
            break;
        }
        case Step::Refresh: {
            if (!m_online)
                break;
            done = QStringLiteral("Refresh, Set All");
            const bool dropExpected = m_swapped && m_pickPending;
            // Refresh sets the freeze flag, and the read-out that follows sets it again.
            m_setTwiceByDesign << QStringLiteral("19!set_freeze_io_config 1");
            refresh();
            const bool dropped = !trail.filter(QStringLiteral("unsent edits of slot %1 were dropped").arg(kAiSlot)).isEmpty();
            EXPECT_EQ(dropped, dropExpected) << done.toStdString() << ": " << trail.join(QLatin1Char('|')).toStdString();
            m_swapped = false;
            // A pick on the same module stays for Set All.
            const bool keepsPick = m_pickPending && !dropExpected;
            m_pickPending = keepsPick;
            checkPageShowsState(done);
            // The picks made on the module taken out are never sent: Set All leaves the fake as it was.
            const QStringList before = fakeRangeCodes();
            setAll();
            if (!keepsPick)
                EXPECT_EQ(fakeRangeCodes(), before) << done.toStdString();
            m_pickPending = false;
            checkPageShowsState(done + QStringLiteral(" (after Set All)"));
            break;
        }
        case Step::Recover: {
            // A file of the module the slot holds now, and no pick waiting.
            if (!m_online || m_pickPending || m_swapped || m_lastSaved.isEmpty()
                || ini::IniFile(m_lastSaved).GetKey(QStringLiteral("Slot%1").arg(kAiSlot), QStringLiteral("Module"))
                       != this->window().slotPanel().Tag(kAiSlot))
                break;
            done = QStringLiteral("Recover ") + m_lastSaved;
            recover(m_lastSaved);
            EXPECT_EQ(fakeRangeCodes(), savedRangeCodes(m_lastSaved)) << done.toStdString();
            checkPageShowsState(done);
            break;
        }
        case Step::ConnectCut: {
            // Once a journey: its time-outs are slow.
            if (m_online || m_cutDone || !connectCut())
                break;
            m_cutDone = true;
            done = QStringLiteral("Connect cut part-way, Save As, Save Default");
            // Neither save writes a partial file; each says what was not read.
            const QString file = this->path(QStringLiteral("MyProject/journey_cut.ini"));
            const QString defaults = this->ctx().session.DefaultSettingsFile;
            const QByteArray defaultsBefore = readAll(defaults);
            const qsizetype boxesBefore = this->prompter().messageTexts().size();
            const qsizetype trailBefore = trail.size();
            QFile::remove(file);
            if (this->ctx().session.ShownFrom != state::SessionState::Source::Nothing)
                this->prompter().queueFile(file);
            this->window().hooks().mnuFileSaveAs_Click();
            this->window().Toolbar_ButtonMenuClick(QStringLiteral("SaveDefault"));
            EXPECT_FALSE(QFile::exists(file)) << done.toStdString();
            EXPECT_EQ(readAll(defaults), defaultsBefore) << done.toStdString();
            const QString said = (this->prompter().messageTexts().mid(boxesBefore) + trail.mid(trailBefore))
                                     .join(QLatin1Char('|'));
            EXPECT_EQ(said.count(QStringLiteral("Not read:")), 2) << done.toStdString() << ": " << said.toStdString();
            EXPECT_TRUE(said.contains(cutAt(), Qt::CaseInsensitive))
                << done.toStdString() << ": " << said.toStdString();
            // Read whole again, as the refusal asks: a Connect (a Refresh reads the modules, not
            // the settings of port 502 the cut Connect never reached).
            console().clearFaults();
            if (this->ctx().session.Online == 1) {
                this->window().controllerFrame().cmdDisconnect()->click();
                EXPECT_TRUE(waitUntil([&] { return this->ctx().session.Online == 0; }, kWaitMs));
            }
            EXPECT_TRUE(connectController()) << done.toStdString();
            m_online = true;
            m_swapped = false;
            m_pickPending = false;
            checkPageShowsState(done);
            return Expect::CheckedInStep;
        }
        case Step::PickSwapRefresh: {
            // The pick waits while the module is changed under it; Refresh finds the other one.
            if (!m_online || m_swapped || !pickRange(random, done))
                break;
            m_pickPending = true;
            swapModule();
            m_swapped = true;
            QString refreshed;
            run(Step::Refresh, random, refreshed);
            done += QStringLiteral(", another module put in slot %1, ").arg(kAiSlot) + refreshed;
            break;
        }
        case Step::SwapModule:
            done = QStringLiteral("another module put in slot %1").arg(kAiSlot);
            swapModule();
            // The fake's slot takes turns between two models: a second swap puts back the one read.
            m_swapped = !m_swapped;
            break;
        case Step::Monitor:
            if (!m_online)
                break;
            done = QStringLiteral("Monitor");
            this->window().hooks().mnuTimerEnable_Click();
            break;
        case Step::DisconnectInReadOut:
        case Step::KindSwitchAndBack:
        case Step::WatchdogAcrossControllers:
        case Step::OffLineCounterPages:
            return sessionStep(step, random, done);
        }
        return Expect::Nothing;
    }

    // One journey of `count` steps from `seed`, with one fault on a link when `withFault`; every
    // fault an invariant found, with the steps.
    QStringList journey(quint32 seed, int count, bool withFault = false)
    {
        const QList<Step> offered = steps();
        QRandomGenerator random(seed);
        QStringList faults;
        QStringList path;
        if (withFault)
            m_plan = rigwell::testing::planFault(seed, faultLinks(), count);
        // Steps that do not apply where the journey stands (Disconnect off line) are drawn again.
        for (int n = 0, draws = 0; n < count && draws < 10 * count && faults.isEmpty(); ++draws) {
            const Step step = offered[int(random.bounded(int(offered.size())))];
            if (withFault && !m_faultArmed && n >= m_plan.fromStep) {
                m_faultArmed = true;
                armFault(m_plan);
            }
            trail.clear();
            const qsizetype boxesBefore = this->prompter().messageTexts().size();
            QString done;
            // While the fault waits for its request, a step's own checks of a flow that went well
            // count only when the fault did not meet it.
            const bool watching = m_faultArmed && !m_faultMet;
            m_onlineBefore = m_online;
            ::testing::TestPartResultArray stepChecks;
            std::optional<::testing::ScopedFakeTestPartResultReporter> held;
            if (watching)
                held.emplace(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &stepChecks);
            const Expect expect = run(step, random, done);
            QCoreApplication::processEvents();
            if (!done.isEmpty())
                afterStep(done);
            if (qEnvironmentVariableIntValue("RIGWELL_JOURNEY_TRAIL") == 2)
                qInfo().noquote() << QStringLiteral("step (%1):\n  ").arg(done) + trail.join(QStringLiteral("\n  "));
            held.reset();
            const bool faulted = watching && m_faultMet;
            for (int i = 0; !faulted && i < stepChecks.size(); ++i) {
                const ::testing::TestPartResult &r = stepChecks.GetTestPartResult(i);
                ADD_FAILURE_AT(r.file_name() ? r.file_name() : "", r.line_number()) << r.message();
            }
            if (faulted && done.isEmpty())
                done = QStringLiteral("(the monitor, between steps)");
            if (done.isEmpty())
                continue;
            ++n;
            if (faulted) {
                path << done + QStringLiteral(" [%1 at \"%2\"]").arg(m_plan.name(), m_faultRequest);
                faults << okBeforeReadBack(trail, m_setsWithoutRead);
                m_setsWithoutRead.clear();
                m_boxesByDesign.clear();
                m_setTwiceByDesign.clear();
                faults << afterFault(done, boxesBefore);
                path.last() += QStringLiteral(" / ") + m_afterFault;
                continue;
            }
            path << done;
            QStringList boxes = this->prompter().messageTexts().mid(boxesBefore);
            // The boxes the step shows by design (its confirmation), checked in the step.
            for (const QString &box : std::as_const(m_boxesByDesign))
                boxes.removeOne(box);
            m_boxesByDesign.clear();
            if (expect != Expect::CheckedInStep && boxes.size() != (expect == Expect::OneBox ? 1 : 0))
                faults << QStringLiteral("message boxes: ") + boxes.join(QLatin1String(" | "));
            for (const QString &event : std::as_const(trail)) {
                if (!event.startsWith(QLatin1Char('=')) || expect == Expect::OneBox || expect == Expect::CheckedInStep
                    || !isTroubleLine(event))
                    continue;
                if (expect == Expect::Refusals && event.contains(QLatin1String(" was not started: ")))
                    continue;
                faults << QStringLiteral("a line of trouble: ") + event.mid(2);
            }
            if (expect == Expect::Refusals && trail.filter(QStringLiteral(" was not started: ")).size() != 2)
                faults << QStringLiteral("the clicks in the wait were not refused with their lines");
            faults << okBeforeReadBack(trail, m_setsWithoutRead);
            m_setsWithoutRead.clear();
            for (const QString &command : setsSentTwice(trail)) {
                if (!m_setTwiceByDesign.contains(command))
                    faults << QStringLiteral("sent twice: ") + command;
            }
            m_setTwiceByDesign.clear();
            if (::testing::Test::HasFailure())
                faults << QStringLiteral("a check of the step failed");
        }
        if (!faults.isEmpty())
            faults << QStringLiteral("seed %1 after: %2").arg(seed).arg(path.join(QLatin1String(" / ")));
        else if (withFault && qEnvironmentVariableIsSet("RIGWELL_JOURNEY_PRINT"))
            qInfo().noquote() << QStringLiteral("seed %1 (%2%3): %4")
                                     .arg(seed)
                                     .arg(m_plan.name(), m_faultMet ? QString() : QStringLiteral(", never met"),
                                          path.join(QLatin1String(" / ")));
        else if (qEnvironmentVariableIsSet("RIGWELL_JOURNEY_PRINT"))
            qInfo().noquote() << QStringLiteral("seed %1: %2").arg(seed).arg(path.join(QLatin1String(" / ")));
        return faults;
    }

    // After the step the fault met. The window takes the next click and says only what it knows;
    // once every link is whole again, a save holds the controller's values (on line) or the
    // shown file's with the edits (off line), or is refused naming what is unknown; and when
    // something is unknown the user reads the controller whole again, as the refusal asks.
    QStringList afterFault(const QString &done, qsizetype boxesBefore)
    {
        QStringList faults;
        const QString fault = m_plan.name();
        // On line when the step ended: a Connect in it replaced what the window showed.
        const bool onlineAtEnd = this->ctx().session.Online == 1;
        if (qEnvironmentVariableIsSet("RIGWELL_JOURNEY_TRAIL"))
            qInfo().noquote() << QStringLiteral("the step the fault met (%1):\n  ").arg(done) + trail.join(QStringLiteral("\n  "));
        QStringList lines;
        for (const QString &event : std::as_const(trail)) {
            if (event.startsWith(QLatin1Char('=')))
                lines << event.mid(2);
        }
        lines += this->prompter().messageTexts().mid(boxesBefore);
        // A Connect that failed may leave its dialog open, the window held: the user closes it.
        closeConnectDialog();
        // A flow may still be ending its last wait when the step returns; it ends, whatever the fault.
        if (!waitUntil([&] { return !this->ctx().busy.isBusy() && !this->window().busyLock().isLocked(); }, kWaitMs))
            faults << QStringLiteral("the window stayed busy after the %1").arg(fault);
        if (m_plan.kind == FaultKind::Silent) {
            const qsizetype sentPerRequest = m_plan.link == FaultLink::Serial ? rigwell::testing::kMailboxAttempts : 1;
            const QStringList twice = rigwell::testing::flowsWaitingOnADeadLink(m_afterSilence, sentPerRequest);
            if (!twice.isEmpty())
                faults << QStringLiteral("after the link fell silent, %1 waited out more than two requests on it (%2 sent: %3)")
                              .arg(twice.join(QLatin1String(", ")))
                              .arg(m_afterSilence.size())
                              .arg(m_silentRequests.join(QLatin1String(", ")));
            if (this->ctx().session.Online == 1 || this->window().controllerFrame().cmdDisconnect()->isEnabled()) {
                // The next click is taken: Disconnect, on the link still silent.
                const qsizetype before = trail.size();
                this->window().controllerFrame().cmdDisconnect()->click();
                if (!trail.mid(before).filter(QStringLiteral(" was not started: ")).isEmpty())
                    faults << QStringLiteral("Disconnect was refused after the link fell silent");
                if (!waitUntil([&] { return this->ctx().session.Online == 0 && !this->ctx().busy.isBusy(); }, kWaitMs))
                    faults << QStringLiteral("Disconnect did not end the session on the silent link");
            }
        }
        // Only a refusal, or a write the controller never got, may be said as not taken.
        const bool mayBeNotTaken = m_plan.kind == FaultKind::Refused || (m_faultOnWrite && !m_faultServed);
        if (!mayBeNotTaken) {
            for (const QString &line : rigwell::testing::notTakenLines(lines))
                faults << QStringLiteral("\"not taken\" where the controller carried out \"%1\": %2").arg(m_faultRequest, line);
        }
        healLinks();
        m_healed = true;
        // A Connect the fault ended leaves the window showing what it showed before; a session
        // that ended here (the Disconnect after a silence too) leaves what it read.
        const bool online = this->ctx().session.Online == 1;
        if ((m_onlineBefore || onlineAtEnd) && !online)
            goOffline();
        m_online = online;
        // Only a Connect the step left on line read the modules again (a Set All or a dialog
        // reads none: a module changed before it is still changed).
        if (online && !m_onlineBefore)
            m_swapped = false;
        m_pickPending = online && this->ctx().session.Edits.hasSlot(kAiSlot);
        const QString file = this->path(QStringLiteral("MyProject/journey_fault.ini"));
        const QString saving = done + QStringLiteral(", Save As after the ") + fault;
        const bool refused = checkSave(saving, file, [&] {
            if (this->ctx().session.ShownFrom != state::SessionState::Source::Nothing)
                this->prompter().queueFile(file);
            this->window().hooks().mnuFileSaveAs_Click();
        });
        m_afterFault = refused ? QStringLiteral("a save refused") : QStringLiteral("a save");
        if (this->ctx().state.anyLost() || !this->ctx().state.Unread.isEmpty()) {
            readWholeAgain(saving);
            m_afterFault += QStringLiteral(", Connect again");
        } else if (QPushButton *disconnect = this->window().controllerFrame().cmdDisconnect();
                   !online && disconnect->isEnabled()) {
            // A Connect that got no reply left its link open for Disconnect.
            disconnect->click();
            EXPECT_TRUE(waitUntil([&] { return !disconnect->isEnabled() && !this->ctx().busy.isBusy(); }, kWaitMs))
                << saving.toStdString();
            m_afterFault += QStringLiteral(", Disconnect");
        }
        if (::testing::Test::HasFailure())
            faults << QStringLiteral("a check after the %1 failed").arg(fault);
        return faults;
    }

    // Disconnect when on line or when a Connect that got no reply left the link open for it, and
    // Connect with every link whole.
    void readWholeAgain(const QString &done)
    {
        healLinks();
        m_healed = true;
        QPushButton *disconnect = this->window().controllerFrame().cmdDisconnect();
        if (this->ctx().session.Online == 1 || disconnect->isEnabled()) {
            const bool online = this->ctx().session.Online == 1;
            disconnect->click();
            EXPECT_TRUE(waitUntil([&] { return this->ctx().session.Online == 0 && !this->ctx().busy.isBusy(); }, kWaitMs))
                << done.toStdString();
            if (online)
                goOffline();
        }
        EXPECT_TRUE(connectController()) << done.toStdString();
        m_online = true;
        m_swapped = false;
        m_pickPending = false;
        checkPageShowsState(done);
    }

    // On line the AI page shows what the controller holds, or a pick kept for Set All. Another
    // slot's page hides it: clicking the slot draws it anew.
    void checkPageShowsState(const QString &done)
    {
        if (this->ctx().session.CurrentSlot == m_aoSlot) {
            checkAoPage(done);
            return;
        }
        // Another slot's page is shown: the AI slot's is built again when it is chosen.
        if (this->ctx().session.CurrentSlot != kAiSlot)
            return;
        if (m_pickPending)
            return;
        const QString model = this->window().slotPanel().Tag(kAiSlot);
        const QStringList held = fakeRangeCodes();
        for (int ch = 0; ch < kAiChannels; ++ch) {
            const QString shown = QStringLiteral("%1")
                                      .arg(catalogue::RangeTextToCode(this->ctx().session.RangeText, model,
                                                                      analog().cboRangeCode(ch)->currentText(), ch),
                                           2, 16, QLatin1Char('0'))
                                      .toUpper();
            EXPECT_EQ(shown, held[ch]) << done.toStdString() << ": channel " << ch << " on " << model.toStdString();
        }
    }

    Trail trail;
    bool m_online = false;
    QStringList m_setTwiceByDesign;
    bool m_cutDone = false;
    bool m_pickPending = false;   // a pick made on line, not yet sent
    bool m_swapped = false;       // the fake holds another module than the window last read
    int m_saves = 0;
    QString m_lastSaved;
    QStringList m_expected;   // off line: what a save must hold
    QMap<QString, QStringList> m_expectedConfig;   // off line: the dialogs' keys a save must hold
    QStringList m_boxesByDesign;   // message boxes the step shows as its confirmation
    QStringList m_setsWithoutRead;   // sets of the step that the controller cannot read back
    int m_aoSlot = kAoSlot;   // the fake's AO module
    FaultPlan m_plan;
    bool m_faultArmed = false;
    bool m_faultMet = false;
    // The links were made whole again after the fault: it holds no more.
    bool m_healed = false;
    QString m_faultRequest;       // the request the fault met
    bool m_faultServed = false;   // the controller carried it out
    bool m_faultOnWrite = false;
    QStringList m_silentRequests;
    QStringList m_afterSilence;   // the flow holding the runner at each request after the silence
    QString m_afterFault;         // what the user did after the fault
    bool m_onlineBefore = false;  // on line when the step began
};

// The AO and DO power-on and safe values of the journey's AO and DO slots, as a settings file
// writes them (signed decimal raw values, 0 or 1).
struct OutputValues
{
    QStringList aoPowerOn, aoSafe, doPowerOn, doSafe;
    bool operator==(const OutputValues &) const = default;
};

std::ostream &operator<<(std::ostream &out, const OutputValues &v)
{
    return out << "AO power-on " << v.aoPowerOn.join(QLatin1Char(' ')).toStdString() << ", AO safe "
               << v.aoSafe.join(QLatin1Char(' ')).toStdString() << ", DO power-on "
               << v.doPowerOn.join(QString()).toStdString() << ", DO safe " << v.doSafe.join(QString()).toStdString();
}

OutputValues savedOutputs(const QString &path, int aoSlot)
{
    ini::IniFile file(path);
    OutputValues v;
    const QString ao = QStringLiteral("Slot%1").arg(aoSlot);
    const QString dout = QStringLiteral("Slot%1").arg(kDoSlot);
    for (int ch = 0; ch < kAoChannels; ++ch) {
        v.aoPowerOn << file.GetKey(ao, QStringLiteral("PowerOnValue_%1").arg(ch));
        v.aoSafe << file.GetKey(ao, QStringLiteral("SafeValue_%1").arg(ch));
    }
    for (int ch = 0; ch < kDoChannels; ++ch) {
        v.doPowerOn << file.GetKey(dout, QStringLiteral("DO_PowerONValue_%1").arg(ch));
        v.doSafe << file.GetKey(dout, QStringLiteral("DO_SafeValue_%1").arg(ch));
    }
    return v;
}

// The Scale menu's three entries, as the user picks them.
enum class Scale { Value, Decimal, Hexadecimal };
const char *const kScaleMenus[] = {"mnuScaleValue", "mnuScaleDecimal", "mnuScaleHexadecimal"};

// The engineering span of the AO module's two ranges: 0 to 20 mA (code 30), -10 to 10 V (33).
struct AoRange
{
    double low, high, fullScale;
};
AoRange aoRange(int code)
{
    return code == 0x33 ? AoRange{-10, 10, 10} : AoRange{0, 20, 20};
}

// The raw value a box's text stands for under range `code`; nothing for a text that is none.
std::optional<int> aoRaw(const QString &text, Scale scale, int code)
{
    bool ok = false;
    switch (scale) {
    case Scale::Decimal: {
        const int v = text.toInt(&ok);
        return ok ? std::optional<int>(v) : std::nullopt;
    }
    case Scale::Hexadecimal: {
        const uint v = text.toUInt(&ok, 16);
        return ok && v <= 0xFFFF ? std::optional<int>(qint16(quint16(v))) : std::nullopt;
    }
    case Scale::Value: {
        // Typed in the range's unit, clamped to it; full scale is 32767, halves to the even neighbour.
        const float typed = text.toFloat(&ok);
        if (!ok)
            return std::nullopt;
        const AoRange r = aoRange(code);
        const double v = std::clamp(double(typed), r.low, r.high);
        return int(std::nearbyint(v / r.fullScale * 32767.0));
    }
    }
    return std::nullopt;
}

// Whether a box's text shows raw value `raw` under range `code`.
bool aoShows(const QString &text, int raw, Scale scale, int code)
{
    switch (scale) {
    case Scale::Decimal:
        return text == QString::number(raw);
    case Scale::Hexadecimal:
        return text == QString::number(quint16(raw), 16).toUpper();
    case Scale::Value: {
        bool ok = false;
        const double shown = text.toDouble(&ok);
        return ok && std::abs(shown - raw / 32768.0 * aoRange(code).fullScale) <= 0.001;
    }
    }
    return false;
}

// What a user types in a box of `scale`.
QString typedAoText(QRandomGenerator &random, Scale scale)
{
    switch (scale) {
    case Scale::Decimal:
        return QString::number(int(random.bounded(65536)) - 32768);
    case Scale::Hexadecimal:
        return QString::number(random.bounded(65536), 16).toUpper();
    case Scale::Value: {
        static const char *const values[] = {"0", "2", "5", "7.5", "10", "-5", "12.5", "3.3"};
        return QLatin1String(values[random.bounded(int(std::size(values)))]);
    }
    }
    return {};
}

// The AO and DO power-on and safe values typed and ticked on the pages, and what the fake and the
// saves must hold of them, for either link kind; the link kind gives the fake that holds them.
template <typename Fixture>
class OutputsJourneyOf : public JourneyOf<Fixture>
{
protected:
    virtual fake::FakeControllerState &controllerFake() = 0;

    void recordOutputTrail()
    {
        // The power-on and safe blocks' writes and reads join the trail as sets and reads.
        QObject::connect(&controllerFake(), &fake::FakeControllerState::requestLogged,
                         [this](const fake::RequestLogEntry &e) {
                             if (e.address < 320 || e.address >= fake::FakeControllerState::kMailboxFirst)
                                 return;
                             const bool write = e.function == 5 || e.function == 6 || e.function == 15 || e.function == 16;
                             QStringList values;
                             for (const quint16 v : e.values)
                                 values << QString::number(v);
                             this->trail << QStringLiteral("> MB!%1 fc%2 %3 %4")
                                          .arg(write ? QStringLiteral("set") : QStringLiteral("get"))
                                          .arg(e.function)
                                          .arg(e.address)
                                          .arg(write ? values.join(QLatin1Char(',')) : QString::number(e.quantity));
                         });
    }

    gui::DigitalPages &digital() { return this->window().modulePages().digital(); }

    OutputValues fakeOutputs()
    {
        OutputValues v;
        for (int ch = 0; ch < kAoChannels; ++ch) {
            v.aoPowerOn << QString::number(qint16(controllerFake().holdingRegister(320 + 8 * this->m_aoSlot + ch)));
            v.aoSafe << QString::number(qint16(controllerFake().holdingRegister(384 + 8 * this->m_aoSlot + ch)));
        }
        for (int ch = 0; ch < kDoChannels; ++ch) {
            v.doPowerOn << QString::number(int(controllerFake().coil(320 + 32 * kDoSlot + ch)));
            v.doSafe << QString::number(int(controllerFake().coil(576 + 32 * kDoSlot + ch)));
        }
        return v;
    }

    Scale pickScale(QRandomGenerator &random)
    {
        m_scale = Scale(random.bounded(3));
        rigwell::testing::triggerMenu(this->window(), QLatin1String(kScaleMenus[int(m_scale)]));
        return m_scale;
    }

    // The range code the AO page shows on channel `ch` (a pick or the stored code).
    int shownAoCode(int ch)
    {
        return catalogue::RangeTextToCode(this->ctx().session.RangeText, QStringLiteral("3524"),
                                          this->analog().cboRangeCode(ch)->currentText(), ch);
    }

    static bool drawnAsEdit(QLineEdit *box)
    {
        return box->palette().color(QPalette::Text).rgba() == gui::kEditColour;
    }

    static void typeInto(QLineEdit *box, const QString &text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    }

    // Types values into some of the AO boxes; says which in `done`, and returns the boxes typed in.
    QList<QLineEdit *> typeAoValues(QRandomGenerator &random, QString &done)
    {
        QList<QLineEdit *> typed;
        const int channels = 1 + int(random.bounded(kAoChannels));
        for (int n = 0; n < channels; ++n) {
            const int ch = int(random.bounded(kAoChannels));
            const int which = 1 + int(random.bounded(3)); // 1 power-on, 2 safe, 3 both
            if (which & 1) {
                const QString text = typedAoText(random, m_scale);
                typeInto(this->analog().txtAOPowerOn(ch), text);
                typed << this->analog().txtAOPowerOn(ch);
                done += QStringLiteral(", power-on %1 on AO %2").arg(text).arg(ch);
            }
            if (which & 2) {
                const QString text = typedAoText(random, m_scale);
                typeInto(this->analog().txtAOSafe(ch), text);
                typed << this->analog().txtAOSafe(ch);
                done += QStringLiteral(", safe %1 on AO %2").arg(text).arg(ch);
            }
        }
        return typed;
    }

    // Ticks some DO power-on and safe boxes; says which in `done`.
    void tickDoValues(QRandomGenerator &random, QString &done)
    {
        const int clicks = 1 + int(random.bounded(6));
        for (int n = 0; n < clicks; ++n) {
            const int ch = int(random.bounded(kDoChannels));
            const bool safe = random.bounded(2) == 1;
            QCheckBox *box = safe ? digital().chkDOSafe(ch) : digital().chkDOPowerOn(ch);
            box->click();
            done += QStringLiteral(", DO %1 %2 %3").arg(safe ? QStringLiteral("safe") : QStringLiteral("power-on")).arg(ch).arg(box->isChecked() ? 1 : 0);
        }
    }

    bool aoValuesSetAll(QRandomGenerator &random, QString &done) override
    {
        this->window().slotPanel().optSlot_Click(this->m_aoSlot);
        if (this->analog().txtAOPowerOn(0)->isHidden())
            return false;
        const Scale scale = pickScale(random);
        done = QStringLiteral("AO values in scale %1").arg(QLatin1String(kScaleMenus[int(scale)]));
        // Now and then the user types and leaves it for later: an edit, no controller's value.
        if (random.bounded(4) == 0) {
            for (QLineEdit *box : typeAoValues(random, done))
                EXPECT_TRUE(drawnAsEdit(box)) << done.toStdString();
            done += QStringLiteral(", no Set All yet");
            m_aoEditPending = true;
            return true;
        }
        if (random.bounded(2) == 1) {
            const int ch = int(random.bounded(kAoChannels));
            QComboBox *box = this->analog().cboRangeCode(ch);
            const int pick = (box->currentIndex() + 1) % box->count();
            done += QStringLiteral(", pick %1 on AO %2").arg(box->itemText(pick)).arg(ch);
            box->setCurrentIndex(pick);
            emit box->activated(pick);
        }
        typeAoValues(random, done);
        done += QStringLiteral(", Set All");
        // Each box as it stands, converted with the range this run writes.
        std::array<std::optional<int>, kAoChannels> powerOn{}, safe{};
        for (int ch = 0; ch < kAoChannels; ++ch) {
            powerOn[ch] = aoRaw(this->analog().txtAOPowerOn(ch)->text(), scale, shownAoCode(ch));
            safe[ch] = aoRaw(this->analog().txtAOSafe(ch)->text(), scale, shownAoCode(ch));
        }
        this->setAll();
        const std::string step = done.toStdString();
        EXPECT_TRUE(this->ctx().status.text().endsWith(config::kSetAllOk)) << step << ": " << this->ctx().status.text().toStdString();
        for (int ch = 0; ch < kAoChannels; ++ch) {
            EXPECT_EQ(shownAoCode(ch), this->console().consoleSlots[this->m_aoSlot].rangeCodes[size_t(ch)]) << step << ": AO " << ch;
            EXPECT_EQ(qint16(controllerFake().holdingRegister(320 + 8 * this->m_aoSlot + ch)), powerOn[ch].value_or(-99999))
                << step << ": power-on of AO " << ch;
            EXPECT_EQ(qint16(controllerFake().holdingRegister(384 + 8 * this->m_aoSlot + ch)), safe[ch].value_or(-99999))
                << step << ": safe value of AO " << ch;
        }
        this->checkAoPage(done);
        return true;
    }

    bool doValues(QRandomGenerator &random, QString &done) override
    {
        this->window().slotPanel().optSlot_Click(kDoSlot);
        if (digital().chkDOPowerOn(0)->isHidden())
            return false;
        done = QStringLiteral("DO values");
        tickDoValues(random, done);
        if (random.bounded(4) == 0) {
            done += QStringLiteral(", no Set yet");
            return true;
        }
        const bool safeButton = random.bounded(2) == 1;
        done += safeButton ? QStringLiteral(", Set DO Safe Value") : QStringLiteral(", Set DO Power-on Value");
        (safeButton ? digital().cmdSetDOSafeValue() : digital().cmdSetDOPowerOnValue())->click();
        const std::string step = done.toStdString();
        EXPECT_TRUE(this->ctx().status.text().endsWith(QLatin1String(" Set OK!"))) << step << ": " << this->ctx().status.text().toStdString();
        for (int ch = 0; ch < kDoChannels; ++ch) {
            EXPECT_EQ(controllerFake().coil(320 + 32 * kDoSlot + ch), digital().chkDOPowerOn(ch)->isChecked()) << step << ": DO " << ch;
            EXPECT_EQ(controllerFake().coil(576 + 32 * kDoSlot + ch), digital().chkDOSafe(ch)->isChecked()) << step << ": DO " << ch;
            EXPECT_EQ(this->ctx().state.DOPowerOnValue[kDoSlot][ch], int(controllerFake().coil(320 + 32 * kDoSlot + ch))) << step;
            EXPECT_EQ(this->ctx().state.DOSafeValue[kDoSlot][ch], int(controllerFake().coil(576 + 32 * kDoSlot + ch))) << step;
            EXPECT_FALSE(digital().chkDOPowerOn(ch)->text().endsWith(gui::kEditMarker)) << step << ": DO " << ch;
            EXPECT_FALSE(digital().chkDOSafe(ch)->text().endsWith(gui::kEditMarker)) << step << ": DO " << ch;
        }
        return true;
    }

    bool outputValuesOffLine(QRandomGenerator &random, QString &done) override
    {
        if (!m_outputsShown)
            return false;
        done = QStringLiteral("off line");
        if (random.bounded(2) == 1) {
            this->window().slotPanel().optSlot_Click(this->m_aoSlot);
            if (this->analog().txtAOPowerOn(0)->isHidden())
                return false;
            const Scale scale = pickScale(random);
            done += QStringLiteral(", AO values in scale %1").arg(QLatin1String(kScaleMenus[int(scale)]));
            if (random.bounded(3) == 0) {
                // Another range: the values shown keep what they say, on the range picked.
                std::array<QString, kAoChannels> powerOnShown, safeShown;
                std::array<int, kAoChannels> codes{};
                for (int ch = 0; ch < kAoChannels; ++ch) {
                    powerOnShown[ch] = this->analog().txtAOPowerOn(ch)->text();
                    safeShown[ch] = this->analog().txtAOSafe(ch)->text();
                    codes[ch] = shownAoCode(ch);
                }
                const int ch = int(random.bounded(kAoChannels));
                QComboBox *box = this->analog().cboRangeCode(ch);
                const int pick = (box->currentIndex() + 1) % box->count();
                done += QStringLiteral(", pick %1 on AO %2").arg(box->itemText(pick)).arg(ch);
                box->setCurrentIndex(pick);
                emit box->activated(pick);
                for (int c = 0; c < kAoChannels; ++c) {
                    if (shownAoCode(c) == codes[c])
                        continue;
                    m_expectedOutputs.aoPowerOn[c] = QString::number(aoRaw(powerOnShown[c], scale, shownAoCode(c)).value_or(-99999));
                    m_expectedOutputs.aoSafe[c] = QString::number(aoRaw(safeShown[c], scale, shownAoCode(c)).value_or(-99999));
                }
            }
            const QList<QLineEdit *> typed = typeAoValues(random, done);
            // The page shows what the file holds, or a marked edit.
            for (QLineEdit *box : typed)
                EXPECT_TRUE(drawnAsEdit(box)) << done.toStdString();
            // Off line a typed value joins the file at the next save, converted with the range shown.
            for (int ch = 0; ch < kAoChannels; ++ch) {
                const int code = shownAoCode(ch);
                if (typed.contains(this->analog().txtAOPowerOn(ch)))
                    m_expectedOutputs.aoPowerOn[ch] = QString::number(aoRaw(this->analog().txtAOPowerOn(ch)->text(), scale, code).value_or(-99999));
                if (typed.contains(this->analog().txtAOSafe(ch)))
                    m_expectedOutputs.aoSafe[ch] = QString::number(aoRaw(this->analog().txtAOSafe(ch)->text(), scale, code).value_or(-99999));
            }
        } else {
            this->window().slotPanel().optSlot_Click(kDoSlot);
            if (digital().chkDOPowerOn(0)->isHidden())
                return false;
            done += QStringLiteral(", DO values");
            tickDoValues(random, done);
            for (int ch = 0; ch < kDoChannels; ++ch) {
                if (digital().chkDOPowerOn(ch)->isChecked() != (m_expectedOutputs.doPowerOn[ch] == QLatin1String("1")))
                    EXPECT_TRUE(digital().chkDOPowerOn(ch)->text().endsWith(gui::kEditMarker)) << done.toStdString();
                if (digital().chkDOSafe(ch)->isChecked() != (m_expectedOutputs.doSafe[ch] == QLatin1String("1")))
                    EXPECT_TRUE(digital().chkDOSafe(ch)->text().endsWith(gui::kEditMarker)) << done.toStdString();
                m_expectedOutputs.doPowerOn[ch] = QString::number(int(digital().chkDOPowerOn(ch)->isChecked()));
                m_expectedOutputs.doSafe[ch] = QString::number(int(digital().chkDOSafe(ch)->isChecked()));
            }
        }
        return true;
    }

    void outputsFromController() override
    {
        m_aoEditPending = false;
        m_expectedOutputs = fakeOutputs();
        m_outputsShown = true;
    }
    void outputsFromFile(const QString &file) override
    {
        m_expectedOutputs = savedOutputs(file, this->m_aoSlot);
        m_outputsShown = true;
    }
    void checkSavedOutputs(const QString &done, const QString &file) override
    {
        if (!this->m_online && !m_outputsShown)
            return;
        EXPECT_EQ(savedOutputs(file, this->m_aoSlot), this->m_online ? fakeOutputs() : m_expectedOutputs) << done.toStdString();
    }
    void checkAoPage(const QString &done) override
    {
        // Before a scale is chosen the boxes keep their texts.
        if (!this->m_online || this->analog().txtAOPowerOn(0)->isHidden() || !this->ctx().session.ScaleChosen)
            return;
        const Scale scale = Scale(int(*this->ctx().session.ScaleChosen));
        const std::string step = done.toStdString();
        for (int ch = 0; ch < kAoChannels; ++ch) {
            const int code = this->console().consoleSlots[this->m_aoSlot].rangeCodes[size_t(ch)];
            const int powerOn = qint16(controllerFake().holdingRegister(320 + 8 * this->m_aoSlot + ch));
            const int safe = qint16(controllerFake().holdingRegister(384 + 8 * this->m_aoSlot + ch));
            EXPECT_EQ(shownAoCode(ch), code) << step << ": AO " << ch;
            EXPECT_FALSE(this->analog().lbChannel(ch)->text().endsWith(gui::kEditMarker)) << step << ": AO " << ch;
            // The controller's value, or an edit typed and not yet set, marked.
            for (const auto &[box, raw] : {std::pair{this->analog().txtAOPowerOn(ch), powerOn}, std::pair{this->analog().txtAOSafe(ch), safe}}) {
                if (drawnAsEdit(box)) {
                    EXPECT_TRUE(m_aoEditPending) << step << ": AO " << ch << " marked as an edit";
                    continue;
                }
                EXPECT_TRUE(aoShows(box->text(), raw, scale, code))
                    << step << ": a box of AO " << ch << " shows " << box->text().toStdString() << " for " << raw;
            }
        }
    }

    Scale m_scale = Scale::Decimal;
    bool m_aoEditPending = false; // AO values typed on line, not yet sent
    bool m_outputsShown = false;  // the window has shown a controller's or a file's values
    OutputValues m_expectedOutputs; // off line: what a save must hold of them
};

class Journey : public OutputsJourneyOf<rigwell::testing::FakeWindowFixture>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.controller.setSlotModels({"34017", "3556", "3580", "34019Z", "3517", "3524"}));
        for (int ch = 0; ch < kAiChannels; ++ch)
            fake.console.consoleSlots[kAiSlot].rangeCodes[size_t(ch)] = 8;
        for (int ch = 0; ch < kAoChannels; ++ch)
            fake.console.consoleSlots[kAoSlot].rangeCodes[size_t(ch)] = 0x30;
        openWindow(app::ControllerKind::EthernetSlot);
        subsystems->counterConfigView().counterConfig().setPacing({0, 0, 0, 0});
        recordTrail();
        recordOutputTrail();
        recordWatchdogTrail();
        watchFaults();
    }

    // Which request each link's fault met, and what the links took after a silence.
    void watchFaults()
    {
        QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived,
                         [this](const QString &) { requestOnLink(FaultLink::Console); });
        QObject::connect(&fake.console, &fake::FakeConsoleState::frameReceived,
                         [this](const QByteArray &) { requestOnLink(FaultLink::SettingsFrames); });
        QObject::connect(&fake.console, &fake::FakeConsoleState::faultTaken,
                         [this](fake::LinkFault::Action action, const QString &request, bool onAny) {
                             // The steps' own faults (a slow reply to click in) are not the one.
                             if (!onAny)
                                 return;
                             const bool frame = request.startsWith(QLatin1String("frame "));
                             // Settings frames 1072 and 10740 + port are the writes.
                             const bool write = frame ? request == QLatin1String("frame 1072")
                                                            || request.startsWith(QLatin1String("frame 1074"))
                                                      : isSet(request);
                             faultMet(request, action != fake::LinkFault::Action::MinusOne, write);
                         });
        QObject::connect(&fake.controller, &fake::FakeControllerState::faultTaken,
                         [this](const fake::FaultRule &rule, int function, int address) {
                             m_modbusFaultLogged = true;
                             if (rule.function != -1 || rule.address != -1)
                                 return;
                             faultMet(QStringLiteral("Modbus function %1 at %2").arg(function).arg(address),
                                      rule.action != fake::FaultRule::Action::Silence
                                          && rule.action != fake::FaultRule::Action::Exception,
                                      function == 5 || function == 6 || function == 15 || function == 16);
                         });
        QObject::connect(&fake.controller, &fake::FakeControllerState::requestLogged,
                         [this](const fake::RequestLogEntry &) {
                             if (!std::exchange(m_modbusFaultLogged, false))
                                 requestOnLink(FaultLink::ModbusTcp);
                         });
    }
    QList<FaultLink> faultLinks() const override
    {
        return {FaultLink::Console, FaultLink::SettingsFrames, FaultLink::ModbusTcp};
    }
    void armFault(const FaultPlan &plan) override
    {
        if (plan.link == FaultLink::ModbusTcp) {
            fake::FaultRule rule;
            rule.remaining = plan.kind == FaultKind::Silent ? -1 : 1;
            rule.skip = plan.skip;
            switch (plan.kind) {
            case FaultKind::Lost:
            case FaultKind::Silent: rule.action = fake::FaultRule::Action::Silence; break;
            case FaultKind::Late:
                rule.action = fake::FaultRule::Action::Delay;
                rule.delayMs = std::max(ctx().Modbus.TimeoutMs, link_ethernet::kModbusTcpTimeoutMs) + 1000;
                break;
            case FaultKind::Refused:
                // Busy: the controller's answer when it cannot take the request now.
                rule.action = fake::FaultRule::Action::Exception;
                rule.exceptionCode = 6;
                break;
            case FaultKind::Closed: rule.action = fake::FaultRule::Action::Close; break;
            }
            fake.controller.addFault(rule);
            return;
        }
        static const fake::LinkFault::Action actions[] = {
            fake::LinkFault::Action::Silent, fake::LinkFault::Action::Delay, fake::LinkFault::Action::MinusOne,
            fake::LinkFault::Action::Silent, fake::LinkFault::Action::Close};
        const fake::LinkFault fault{.action = actions[int(plan.kind)],
                                    .delayMs = ctx().abort.defaultLimitMs() + 1000,
                                    .remaining = plan.kind == FaultKind::Silent ? -1 : 1,
                                    .skip = plan.skip};
        if (plan.link == FaultLink::Console)
            fake.console.addConsoleFault(fake::FakeConsoleState::kAnyCommand, fault);
        else
            fake.console.addFrameFault(fake::FakeConsoleState::kAnyFrame, fault);
    }
    void healLinks() override
    {
        fake.console.clearFaults();
        fake.controller.clearFaults();
    }
    bool m_modbusFaultLogged = false;

    fake::FakeControllerState &controllerFake() override { return fake.controller; }
    fake::FakeConsoleState &console() override { return fake.console; }
    bool connectController() override
    {
        // The controller's values replace whatever was typed before.
        m_aoEditPending = false;
        // A new session: nothing of the watchdog block is read yet.
        m_wdtKnown = false;
        return connectToFake(kWaitMs);
    }
    bool connectRefused() override
    {
        // Nothing listens on the console's port for this Connect.
        const quint16 port = fake.consoleServer.port();
        fake.consoleServer.close();
        window().controllerFrame().cmdConnect()->click();
        const bool ended = waitUntil([&] { return window().controllerFrame().cmdConnect()->isEnabled(); }, kWaitMs);
        EXPECT_TRUE(fake.consoleServer.listen(QHostAddress::LocalHost, port));
        return ended;
    }
    void loseLink() override { fake.consoleServer.dropConnections(); }
    void setAll() override
    {
        if (ctx().session.CurrentSlot == kAoSlot)
            m_aoEditPending = false;
        analog().cmdSetRangeCode_All()->click();
    }
    void refresh() override
    {
        window().controllerFrame().cmdRefresh_3500E()->click();
        EXPECT_TRUE(waitUntil([&] { return !window().busyLock().isLocked(); }, kWaitMs));
    }
    void swapModule() override
    {
        m_aiModel = m_aiModel == QLatin1String("34017") ? QStringLiteral("34017D") : QStringLiteral("34017");
        ASSERT_TRUE(fake.controller.setSlotModels({m_aiModel, "3556", "3580", "34019Z", "3517", "3524"}));
    }
    void recover(const QString &file) override
    {
        // The product's limits: the links' own (the abort token's) for the console and Modbus, so
        // that a link falling silent in the recovery is marked as in use (a limit given here
        // would count as a command's short limit of its own, which marks no silence).
        subsystems->recovery().setLimits({platform::kNoLimit, 500, platform::kNoLimit});
        prompter().queueFile(file);
        window().toolbar().button(gui::MainToolbar::kRecover)->click();
        if (gui::frmMoreInfo_Recovery *progress = subsystems->recoveryView().progressWindow()) {
            EXPECT_TRUE(progress->lines().contains(QStringLiteral("Recovery finished.")))
                << progress->lines().join(QLatin1Char('|')).toStdString();
            progress->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QString cutAt() const override { return QStringLiteral("19!getrangecode %1 3").arg(kAiSlot); }
    bool connectCut() override
    {
        // The fake stops answering at channel 3 of the AI slot's range codes.
        for (int ch = 3; ch < kAiChannels; ++ch)
            fake.console.addConsoleFault(QStringLiteral("19!getrangecode %1 %2").arg(kAiSlot).arg(ch),
                                         {fake::LinkFault::Action::Silent, 0, 0, -1});
        for (const char *word : {"get_freeze_io_config", "get_34kdi_counter_enable", "get3580Config", "GetAIOffset"})
            fake.console.addConsoleFault(QLatin1String(word), {fake::LinkFault::Action::Silent, 0, 0, -1});
        const int limit = ctx().abort.defaultLimitMs();
        ctx().abort.setDefaultLimitMs(500);
        const qsizetype before = ends.size();
        window().controllerFrame().cmdConnect()->click();
        EXPECT_TRUE(waitUntil([&] { return ends.size() > before && !ctx().busy.isBusy(); }, kWaitMs));
        ctx().abort.setDefaultLimitMs(limit);
        return true;
    }
    // The controller's dialogs: the slots they work on, after the three above, and the
    // watchdog block (holding registers 316 to 319).
    static constexpr int kCjcSlot = 3;
    static constexpr int kFilterSlot = 4;
    static constexpr int kWatchdogBlock = 316;

    // The watchdog's Modbus requests join the trail as a console command would ("get" reads the
    // block, "set" writes a register), and the dialog's result lines as status lines.
    void recordWatchdogTrail()
    {
        QObject::connect(&fake.controller, &fake::FakeControllerState::requestLogged,
                         [this](const fake::RequestLogEntry &e) {
                             if (e.function == 3 && e.address == kWatchdogBlock)
                                 trail << QStringLiteral("> 03!get_watchdog_block");
                             else if (e.function == 6 && e.address > kWatchdogBlock && e.address < kWatchdogBlock + 4)
                                 trail << QStringLiteral("> 06!set_register %1 %2").arg(e.address).arg(e.values.value(0));
                         });
        watchdog::WatchdogResults &results = subsystems->modbusTcpLink().watchdog();
        QObject::connect(&results, &watchdog::WatchdogResults::changed, [this, &results] {
            if (results.log() != m_wdtLog && !results.log().isEmpty())
                trail << QStringLiteral("= ") + newestWatchdogLine();
            m_wdtLog = results.log();
        });
    }
    QString newestWatchdogLine() { return subsystems->modbusTcpLink().watchdog().log().section(QStringLiteral("\r\n"), 0, 0); }
    QString fakeRegisterText(int reg) { return QString::number(qint16(fake.controller.holdingRegister(reg))); }
    QString fakeResetCause()
    {
        switch (fake.controller.holdingRegister(kWatchdogBlock)) {
        case 1: return QStringLiteral("By Power-on");
        case 2: return QStringLiteral("By 0.8 second WDT");
        default: return QStringLiteral("Unknow");
        }
    }

    QMap<QString, QStringList> controllerConfig() override
    {
        QMap<QString, QStringList> config;
        // The block is saved as last read in this session; before that, nothing.
        const auto block = [&](const char *key, const QString &held) {
            config.insert(QLatin1String(key), m_wdtKnown ? QStringList{held} : QStringList{QString(), held});
        };
        block("WDT", fakeRegisterText(kWatchdogBlock + 2));
        block("WDTEventCount", fakeRegisterText(kWatchdogBlock + 3));
        block("CPUResetEvents", fakeRegisterText(kWatchdogBlock + 1));
        block("CPUStatus", fakeResetCause());
        config.insert(QStringLiteral("AIFilterFIFO"), {QString::number(fake.console.filterCount)});
        // The system settings of port 502.
        config.insert(QStringLiteral("TotalCOMPort"), {QString::number(fake.console.comPortCount)});
        config.insert(QStringLiteral("StationPerCOMPort"), {QString::number(fake.console.stationsPerPort)});
        for (int row = 0; row < int(fake.console.ipFilter.size()); ++row) {
            const fake::FakeIpFilterRow &r = fake.console.ipFilter[size_t(row)];
            config.insert(QStringLiteral("IPFilterStart%1").arg(row), {r.start});
            config.insert(QStringLiteral("IPFilterEnd%1").arg(row), {r.end});
            config.insert(QStringLiteral("IPFilterEnable%1").arg(row), {QString::number(r.enable)});
        }
        return config;
    }

    Expect dialogStep(Step step, QRandomGenerator &random, QString &done) override
    {
        if (!m_online) {
            // With a settings file shown, WDT and IP Filter show the file's values.
            if (ctx().session.CommunicationMode != state::kModeOfflineFile)
                return Expect::Nothing;
            if (step == Step::Watchdog)
                return watchdogOffline(done);
            if (step == Step::Whitelist)
                return whitelistOffline(done);
            return Expect::Nothing;
        }
        switch (step) {
        case Step::Watchdog: return watchdogStep(random, done);
        case Step::Whitelist: return whitelistStep(random, done);
        case Step::Cjc: return cjcStep(random, done);
        case Step::AiFilter: return aiFilterStep(random, done);
        default: return Expect::Nothing;
        }
    }

    // The user clicks on in the main window while a dialog's set waits for the controller.
    void clickInTheWait(QString &done, const QString &second, const std::function<void()> &click)
    {
        done += QStringLiteral(" with Set All and %1 clicked in its wait").arg(second);
        QTimer::singleShot(100, [this, click] {
            window().modulePages().hooks().SetAllTCP();
            click();
        });
    }
    void clickInTheWait(QString &done)
    {
        // Disconnect would end the flow: Connect is the other click refused meanwhile.
        clickInTheWait(done, QStringLiteral("Connect"), [this] { window().hooks().cmdConnect_Click(); });
    }

    // WDT opened from the window: it shows the block as the controller holds it; a new time,
    // a clear or a time the dialog refuses; Close.
    Expect watchdogStep(QRandomGenerator &random, QString &done)
    {
        gui::ControllerDialogsView &view = subsystems->controllerDialogsView();
        // The controller counted resets and watchdog events since it was last read.
        fake.controller.setHoldingRegister(kWatchdogBlock + 1, quint16(random.bounded(5)));
        fake.controller.setHoldingRegister(kWatchdogBlock + 3, quint16(random.bounded(5)));
        done = QStringLiteral("WDT");
        QPointer<gui::frmWDT> dialog = openWdt(done);
        if (!dialog)
            return Expect::Nothing;
        m_wdtKnown = true;
        EXPECT_EQ(dialog->txtWDTTimer()->text(), fakeRegisterText(kWatchdogBlock + 2)) << done.toStdString();
        EXPECT_EQ(dialog->txtWDTEventCount()->text(), fakeRegisterText(kWatchdogBlock + 3)) << done.toStdString();
        EXPECT_EQ(dialog->txtCPUResetEvents()->text(), fakeRegisterText(kWatchdogBlock + 1)) << done.toStdString();
        EXPECT_EQ(dialog->txtCPUStatus()->text(), fakeResetCause()) << done.toStdString();
        Expect expect = Expect::Nothing;
        const QString timeBefore = fakeRegisterText(kWatchdogBlock + 2);
        const quint32 choice = random.bounded(5);
        switch (choice) {
        case 0:
        case 1: {
            // Half of the times switch the watchdog off (5 or less).
            const int time = random.bounded(2) ? int(random.bounded(6)) : 6 + int(random.bounded(32762));
            done += QStringLiteral(", Set %1").arg(time);
            dialog->txtWDTTimer()->setText(QString::number(time));
            if (random.bounded(2)) {
                fake.controller.addDelay(6, kWatchdogBlock + 2, 400, 1);
                clickInTheWait(done);
                expect = Expect::Refusals;
            }
            dialog->cmdWDTSet()->click();
            EXPECT_EQ(fakeRegisterText(kWatchdogBlock + 2), QString::number(time)) << done.toStdString();
            EXPECT_EQ(dialog->txtWDTTimer()->text(), QString::number(time)) << done.toStdString();
            EXPECT_TRUE(newestWatchdogLine().endsWith(time <= 5 ? QStringLiteral(" Set WDT disable  OK!")
                                                                : QStringLiteral(" Set WDT=%1  OK!").arg(time)))
                << done.toStdString() << ": " << newestWatchdogLine().toStdString();
            break;
        }
        case 2:
        case 3: {
            // The two clears: the button, the register it zeroes, the box that shows it, its line.
            const bool events = choice == 2;
            done += events ? QStringLiteral(", Clear WDT event count") : QStringLiteral(", Clear CPU reset count");
            // Each Clear asks first; the user says yes.
            prompter().queueAnswer(platform::MessageAnswer::Yes);
            (events ? dialog->cmdWDTEventCountClear() : dialog->cmdCPUResetEventsClear())->click();
            const QStringList asked = prompter().messageTexts();
            EXPECT_TRUE(!asked.isEmpty() && asked.last().startsWith(QStringLiteral("Clear the "))) << done.toStdString();
            if (!asked.isEmpty())
                m_boxesByDesign << asked.last();
            EXPECT_EQ(fake.controller.holdingRegister(kWatchdogBlock + (events ? 3 : 1)), 0) << done.toStdString();
            EXPECT_EQ((events ? dialog->txtWDTEventCount() : dialog->txtCPUResetEvents())->text(), QStringLiteral("0"))
                << done.toStdString();
            const QString line = events ? QStringLiteral(" Clear WDT event counts ok!")
                                        : QStringLiteral(" Clear CPU reset event counts ok!");
            EXPECT_TRUE(newestWatchdogLine().endsWith(line)) << done.toStdString() << ": " << newestWatchdogLine().toStdString();
            break;
        }
        default: {
            const QString typed = QStringList{QStringLiteral("-1"), QStringLiteral("32768"), QStringLiteral("ten")}
                                      .at(int(random.bounded(3)));
            done += QStringLiteral(", Set \"%1\"").arg(typed);
            dialog->txtWDTTimer()->setText(typed);
            dialog->cmdWDTSet()->click();
            EXPECT_TRUE(newestWatchdogLine().endsWith(QStringLiteral(" Set WDT abort. ")))
                << done.toStdString() << ": " << newestWatchdogLine().toStdString();
            EXPECT_EQ(fakeRegisterText(kWatchdogBlock + 2), timeBefore) << done.toStdString();
            break;
        }
        }
        done += QStringLiteral(", Close");
        if (dialog)
            dialog->cmdClose()->click();
        EXPECT_TRUE(waitUntil([&] { return view.wdtDialog() == nullptr; }, kWaitMs)) << done.toStdString();
        return expect;
    }

    // The value of a [Config] key the shown file holds.
    QString fileValue(const QString &key)
    {
        const QStringList values = m_expectedConfig.value(key);
        EXPECT_EQ(values.size(), 1) << key.toStdString();
        return values.value(0);
    }

    // The WDT button clicked as a user does; the dialog it shows, none (a failure) when it did not open.
    QPointer<gui::frmWDT> openWdt(const QString &done)
    {
        gui::ControllerDialogsView &view = subsystems->controllerDialogsView();
        EXPECT_TRUE(view.cmdWDT()->isEnabled()) << done.toStdString();
        view.cmdWDT()->click();
        QPointer<gui::frmWDT> dialog = view.wdtDialog();
        if (!dialog || !dialog->isVisible()) {
            ADD_FAILURE() << "the WDT dialog did not open";
            return nullptr;
        }
        return dialog;
    }

    // WDT with a file shown: the boxes hold its texts; Set sends nothing.
    Expect watchdogOffline(QString &done)
    {
        gui::ControllerDialogsView &view = subsystems->controllerDialogsView();
        done = QStringLiteral("WDT off line, Set 7, Close");
        QPointer<gui::frmWDT> dialog = openWdt(done);
        if (!dialog)
            return Expect::Nothing;
        EXPECT_EQ(dialog->txtWDTTimer()->text(), fileValue(QStringLiteral("WDT"))) << done.toStdString();
        EXPECT_EQ(dialog->txtWDTEventCount()->text(), fileValue(QStringLiteral("WDTEventCount"))) << done.toStdString();
        EXPECT_EQ(dialog->txtCPUResetEvents()->text(), fileValue(QStringLiteral("CPUResetEvents"))) << done.toStdString();
        EXPECT_EQ(dialog->txtCPUStatus()->text(), fileValue(QStringLiteral("CPUStatus"))) << done.toStdString();
        const qsizetype before = trail.size();
        dialog->txtWDTTimer()->setText(QStringLiteral("7"));
        dialog->cmdWDTSet()->click();
        EXPECT_EQ(trail.size(), before) << done.toStdString() << ": " << trail.mid(before).join('|').toStdString();
        dialog->cmdClose()->click();
        EXPECT_TRUE(waitUntil([&] { return view.wdtDialog() == nullptr; }, kWaitMs)) << done.toStdString();
        return Expect::Nothing;
    }

    // IP Filter with a file shown: its rows, Set disabled.
    Expect whitelistOffline(QString &done)
    {
        gui::ControllerDialogsView &view = subsystems->controllerDialogsView();
        gui::frmIPFilter *dialog = window().ipFilterDialog();
        // Shown for a file of a controller that keeps a whitelist.
        if (!view.cmdIPFilter()->isVisible())
            return Expect::Nothing;
        done = QStringLiteral("IP Filter off line, Close");
        view.cmdIPFilter()->click();
        if (!dialog->isVisible()) {
            ADD_FAILURE() << "the IP Filter dialog did not open";
            return Expect::Nothing;
        }
        for (int row = 0; row < gui::frmIPFilter::kRows; ++row) {
            EXPECT_EQ(dialog->txtIPStart(row)->text(), fileValue(QStringLiteral("IPFilterStart%1").arg(row))) << row;
            EXPECT_EQ(dialog->txtIPEnd(row)->text(), fileValue(QStringLiteral("IPFilterEnd%1").arg(row))) << row;
            EXPECT_EQ(dialog->chkEnable(row)->isChecked(), fileValue(QStringLiteral("IPFilterEnable%1").arg(row)) == QLatin1String("1"))
                << row;
        }
        EXPECT_FALSE(dialog->cmdSetIPFilter()->isEnabled()) << done.toStdString();
        dialog->close();
        return Expect::Nothing;
    }

    // IP Filter opened from the window: the rows show the controller's whitelist; one row
    // changed, Set (Yes when it asks about a lock-out): the controller holds the rows shown.
    Expect whitelistStep(QRandomGenerator &random, QString &done)
    {
        gui::ControllerDialogsView &view = subsystems->controllerDialogsView();
        gui::frmIPFilter *dialog = window().ipFilterDialog();
        done = QStringLiteral("IP Filter");
        EXPECT_TRUE(view.cmdIPFilter()->isVisible()) << done.toStdString();
        view.cmdIPFilter()->click();
        if (!dialog->isVisible()) {
            ADD_FAILURE() << "the IP Filter dialog did not open";
            return Expect::Nothing;
        }
        const auto showsTheController = [&](const QString &when) {
            for (int row = 0; row < gui::frmIPFilter::kRows; ++row) {
                const fake::FakeIpFilterRow &r = fake.console.ipFilter[size_t(row)];
                EXPECT_EQ(dialog->txtIPStart(row)->text(), r.start) << when.toStdString() << ": row " << row;
                EXPECT_EQ(dialog->txtIPEnd(row)->text(), r.end) << when.toStdString() << ": row " << row;
                EXPECT_EQ(dialog->chkEnable(row)->isChecked(), r.enable == 1) << when.toStdString() << ": row " << row;
            }
        };
        showsTheController(done);

        // A range of the PC's network (127.0.0.x) or of another, enabled or not.
        const int row = int(random.bounded(gui::frmIPFilter::kRows));
        const QString net = random.bounded(2) ? QStringLiteral("127.0.0.")
                                              : QStringLiteral("10.%1.%2.").arg(random.bounded(256)).arg(random.bounded(256));
        const int first = int(random.bounded(200));
        const int last = first + int(random.bounded(50));
        const bool enabled = random.bounded(2);
        dialog->txtIPStart(row)->setText(net + QString::number(first));
        dialog->txtIPEnd(row)->setText(net + QString::number(last));
        dialog->chkEnable(row)->setChecked(enabled);
        done += QStringLiteral(", row %1: %2%3 - %2%4 %5, Set").arg(row).arg(net).arg(first).arg(last)
                    .arg(enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
        // The PC (127.0.0.1) outside every enabled range, with one enabled: the question.
        bool anyEnabled = false;
        bool holdsPc = false;
        for (int r = 0; r < gui::frmIPFilter::kRows; ++r) {
            if (!dialog->chkEnable(r)->isChecked())
                continue;
            anyEnabled = true;
            const QString start = dialog->txtIPStart(r)->text();
            const QString end = dialog->txtIPEnd(r)->text();
            if (start.startsWith(QLatin1String("127.0.0.")) && start.section(QLatin1Char('.'), 3).toInt() <= 1
                && end.section(QLatin1Char('.'), 3).toInt() >= 1)
                holdsPc = true;
        }
        if (anyEnabled && !holdsPc) {
            done += QStringLiteral(", Yes to the lock-out question");
            prompter().queueAnswer(platform::MessageAnswer::Yes);
            m_boxesByDesign << ctx().Lng_Getkey(QStringLiteral("Message"),
                                                QStringLiteral("Your_IP_Address_Is_Not_In_The_Whitelist_Proceed"))
                                   + QStringLiteral("127.0.0.1");
        }
        Expect expect = Expect::Nothing;
        if (random.bounded(2)) {
            holdConsoleReply(QStringLiteral("set_ipfilter"));
            clickInTheWait(done, QStringLiteral("WDT"), [&view] { view.cmdWDT()->click(); });
            expect = Expect::Refusals;
        }
        const config::IpFilterRows typed = dialog->rows();
        dialog->cmdSetIPFilter()->click();
        for (int r = 0; r < gui::frmIPFilter::kRows; ++r) {
            const fake::FakeIpFilterRow &held = fake.console.ipFilter[size_t(r)];
            EXPECT_EQ(held.start, typed[size_t(r)].start) << done.toStdString() << ": row " << r;
            EXPECT_EQ(held.end, typed[size_t(r)].end) << done.toStdString() << ": row " << r;
            EXPECT_EQ(held.enable, typed[size_t(r)].enabled ? 1 : 0) << done.toStdString() << ": row " << r;
        }
        EXPECT_TRUE(fake.console.ipFilterActive) << done.toStdString();
        showsTheController(done);
        EXPECT_TRUE(dialog->cmdSetIPFilter()->isEnabled()) << done.toStdString();
        done += QStringLiteral(", Close");
        dialog->close();
        return expect;
    }

    // CJC on the thermocouple module's page: the dialog shows the module's reading and switch;
    // an adjustment and a switch, Set (its "Set CJC ok." box), Exit.
    Expect cjcStep(QRandomGenerator &random, QString &done)
    {
        window().slotPanel().optSlot_Click(kCjcSlot);
        done = QStringLiteral("slot %1, CJC").arg(kCjcSlot);
        QPushButton *button = analog().cmdCJC();
        EXPECT_TRUE(button->isVisibleTo(&window())) << done.toStdString();
        button->click();
        QPointer<gui::frmCJC> dialog = subsystems->cjcView().dialog();
        if (!dialog || !dialog->isVisible()) {
            ADD_FAILURE() << "the CJC dialog did not open";
            return Expect::Nothing;
        }
        EXPECT_EQ(dialog->txtCJCValue()->text(), QString::number(fake.console.cjcValue, 'f', 2)) << done.toStdString();
        // After a fault, the rest of a late reply may void the dialog's reads: the switch then
        // shows unknown (neither option checked), never the other value.
        const bool switchUnknown = !dialog->optEnableCJC()->isChecked() && !dialog->optDisableCJC()->isChecked();
        if (!(m_faultMet && switchUnknown)) {
            EXPECT_EQ(dialog->optEnableCJC()->isChecked(), fake.console.cjcEnabled) << done.toStdString();
            EXPECT_EQ(dialog->optDisableCJC()->isChecked(), !fake.console.cjcEnabled) << done.toStdString();
        }
        const int adjust = int(random.bounded(10001)) - 5000;
        const bool enable = random.bounded(2);
        dialog->updownCJCAdjustValue()->setValue(adjust);
        (enable ? dialog->optEnableCJC() : dialog->optDisableCJC())->setChecked(true);
        done += QStringLiteral(", adjust %1, %2, Set").arg(dialog->txtCJCAdjustValue()->text(),
                                                          enable ? QStringLiteral("enabled") : QStringLiteral("disabled"));
        Expect expect = Expect::Nothing;
        if (random.bounded(2)) {
            holdConsoleReply(QStringLiteral("setcjc"));
            clickInTheWait(done);
            expect = Expect::Refusals;
        }
        const qsizetype boxesBefore = prompter().messageTexts().size();
        m_boxesByDesign << QStringLiteral("Set CJC ok.");
        // The controller has no read of the adjustment: its reply says "Set CJC value ok.".
        m_setsWithoutRead << QStringLiteral("19!setcjc %1 ").arg(kCjcSlot);
        dialog->cmdSet()->click();
        EXPECT_EQ(prompter().messageTexts().mid(boxesBefore), QStringList{QStringLiteral("Set CJC ok.")}) << done.toStdString();
        EXPECT_NEAR(fake.console.cjcAdjust, adjust / 100.0, 1e-9) << done.toStdString();
        EXPECT_EQ(fake.console.cjcEnabled, enable) << done.toStdString();
        EXPECT_EQ(dialog->optEnableCJC()->isChecked(), enable) << done.toStdString();
        EXPECT_TRUE(ctx().status.text().endsWith(QStringLiteral("Set CJC disable/enable ok")))
            << done.toStdString() << ": " << ctx().status.text().toStdString();
        done += QStringLiteral(", Exit");
        dialog->cmdExit()->click();
        EXPECT_FALSE(window().busyLock().isLocked()) << done.toStdString();
        return expect;
    }

    // Set Filter on the 3517's page: the prompt names the count the controller holds; a count
    // of 5 to 20, and the box that shows it confirmed.
    Expect aiFilterStep(QRandomGenerator &random, QString &done)
    {
        window().slotPanel().optSlot_Click(kFilterSlot);
        QPushButton *button = analog().cmdFilterSetting();
        done = QStringLiteral("slot %1, Set Filter").arg(kFilterSlot);
        EXPECT_TRUE(button->isVisibleTo(&window())) << done.toStdString();
        const int before = fake.console.filterCount;
        const int count = 5 + int(random.bounded(16));
        done += QStringLiteral(", %1").arg(count);
        prompter().queueInput(QString::number(count));
        const QString box = ctx().Lng_Getkey(QStringLiteral("Message"), QStringLiteral("FIFO_Count_Of_Moving_Average_Filter"))
                            + u'=' + QString::number(count);
        m_boxesByDesign << box;
        Expect expect = Expect::Nothing;
        if (random.bounded(2)) {
            holdConsoleReply(QStringLiteral("set_filter_n"));
            clickInTheWait(done);
            expect = Expect::Refusals;
        }
        const qsizetype prompts = prompter().prompts().size();
        const qsizetype boxesBefore = prompter().messageTexts().size();
        button->click();
        const QString asked = QStringLiteral("It is %1 now.").arg(before);
        EXPECT_TRUE(prompter().prompts().size() > prompts && prompter().prompts().at(prompts).text.endsWith(asked))
            << done.toStdString();
        EXPECT_EQ(prompter().messageTexts().mid(boxesBefore), QStringList{box}) << done.toStdString();
        EXPECT_EQ(fake.console.filterCount, count) << done.toStdString();
        return expect;
    }

    bool m_wdtKnown = false;   // the watchdog block was read in this session
    QString m_wdtLog;
    QString m_aiModel = QStringLiteral("34017");
    QList<Step> steps() const override
    {
        return {Step::Refresh, Step::SwapModule, Step::Recover, Step::ConnectCut, Step::Connect, Step::ConnectRefused, Step::Disconnect, Step::LinkLost, Step::Pick, Step::PickAndSetAll, Step::AoValuesSetAll, Step::DoValues, Step::OutputValuesOffLine, Step::ClicksInSetAll,
                Step::CounterDefaults, Step::SaveAs, Step::SaveDefault, Step::LoadSaved, Step::LoadBroken,
                Step::Slot, Step::Monitor, Step::Watchdog, Step::Whitelist, Step::Cjc, Step::AiFilter};
    }
};

constexpr int kStepsPerJourney = 20;

// The fixed seeds of a link kind, then RIGWELL_JOURNEY_SEEDS more from a random start (or from
// RIGWELL_JOURNEY_FROM), by hand: each seed is a test of its own, on a window of its own, so a
// seed that finds a fault is repeated alone (RIGWELL_JOURNEY_SEEDS=1 RIGWELL_JOURNEY_FROM=<seed>)
// and joins the fixed ones (RIGWELL_JOURNEY_PRINT=1 prints every journey).
std::vector<quint32> journeySeeds(std::vector<quint32> seeds)
{
    const int more = qEnvironmentVariableIntValue("RIGWELL_JOURNEY_SEEDS");
    bool given = false;
    const quint32 from = qEnvironmentVariable("RIGWELL_JOURNEY_FROM").toUInt(&given);
    const quint32 start = given ? from : QRandomGenerator::global()->generate();
    for (int i = 0; i < more; ++i)
        seeds.push_back(start + quint32(i));
    return seeds;
}

std::string seedName(const ::testing::TestParamInfo<quint32> &info)
{
    return std::to_string(info.param);
}

TEST_P(Journey, KeepsEveryInvariant)
{
    const QStringList faults = journey(GetParam(), kStepsPerJourney);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// Seeds that found a fault stay here as cases: 5 (the monitor's reads ended by Disconnect wrote
// their closing lines over its own); 772884998 and 772885022 (a pick made on line was saved
// after a lost link as if the controller had taken it); 2 and 4091625896 (after Set All the
// range boxes still showed the values from before it); 2247486789 (two swaps put back the module
// read, and its pick rightly stayed for Set All); 4211076681 (a Recover while another slot's page
// was shown: the AI page, hidden, is drawn anew when its slot is clicked); 2035276044 (AO values
// typed and DO boxes ticked off line were lost at the next save); 1 and 2 also found the
// whitelist's Set saying "ok" on each acknowledgement before its read-back, and (2) WDT clicked
// during that Set reading the block inside its wait; 3274684752 (a recovery's watchdog write
// judged on the WDT dialog's empty box: a trouble line in a recovery that went well).
INSTANTIATE_TEST_SUITE_P(Seed, Journey,
                         ::testing::ValuesIn(journeySeeds({1, 2, 3, 5, 8, 13, 66, 772884998, 772885022, 4091625896,
                                                           2247486789, 4211076681, 2035276044, 3274684752})),
                         seedName);

// The same journeys with the steps that change which controller or file the window shows:
// Disconnect in a Connect's read-out, a kind switch and back, the WDT dialog left open across a
// change of controller, the counter pages off line. After every step the window shows only the
// state as it is now (or marked edits): nothing of a file or controller shown before.
class SessionJourney : public Journey
{
protected:
    // The rows of a table that belong to a module (the others, the update times, to "ALL").
    int moduleRows(io_tables::IoTable t)
    {
        const QAbstractItemModel *model = table(t)->model();
        int rows = 0;
        for (int row = 0; row < model->rowCount(); ++row)
            rows += model->index(row, io_tables::MappingColumns::Slot).data().toString() != QLatin1String("ALL");
        return rows;
    }

    QList<Step> steps() const override
    {
        return Journey::steps()
               + QList<Step>{Step::DisconnectInReadOut, Step::KindSwitchAndBack, Step::WatchdogAcrossControllers,
                             Step::OffLineCounterPages};
    }

    void afterStep(const QString &done) override { checkWindowShowsState(done); }

    void checkWindowShowsState(const QString &done)
    {
        const std::string step = done.toStdString();
        const state::ControllerState &s = ctx().state;
        const int slot = ctx().session.CurrentSlot;
        if (ctx().session.ControllerType != state::kTypeSlotController || slot < 0 || slot >= state::kSlotCount)
            return;
        const QString module = s.ModuleName[size_t(slot)];
        // A module's page or label only for the module the state holds there.
        if (window().modulePages().frontPage() != QLatin1String("fmeNoModule"))
            EXPECT_FALSE(module.isEmpty()) << step << ": a module page for an empty slot " << slot;
        QLabel *label = window().slotPanel().lbCurrentModule();
        if (label->isVisible())
            EXPECT_TRUE(!module.isEmpty() && (label->text() + label->toolTip()).contains(module))
                << step << ": the label says " << label->text().toStdString() << " for " << module.toStdString();
        // No table rows without a module read.
        if (std::all_of(s.ModuleName.begin(), s.ModuleName.end(), [](const QString &m) { return m.isEmpty(); })) {
            for (io_tables::IoTable t : io_tables::kIoTables)
                EXPECT_EQ(moduleRows(t), 0) << step << ": table " << int(t);
        }
        // The whitelist as the state holds it (the dialog is closed: nothing typed is pending).
        gui::frmIPFilter *filter = window().ipFilterDialog();
        if (!filter->isVisible()) {
            for (int row = 0; row < gui::frmIPFilter::kRows; ++row)
                EXPECT_EQ(filter->txtIPStart(row)->text(), s.IPFilterStart[size_t(row)].valueOr(QString())) << step << ": whitelist row " << row;
        }
        // The watchdog dialog, when open, shows the controller's block read in this session.
        if (gui::frmWDT *wdt = subsystems->controllerDialogsView().wdtDialog(); wdt && wdt->isVisible() && m_online)
            EXPECT_EQ(wdt->txtCPUResetEvents()->text(), fakeRegisterText(kWatchdogBlock + 1)) << step;
    }

    void reconnectWhole(const QString &done)
    {
        fake.console.clearFaults();
        if (ctx().session.Online == 1) {
            window().controllerFrame().cmdDisconnect()->click();
            EXPECT_TRUE(waitUntil([&] { return ctx().session.Online == 0; }, kWaitMs));
        }
        EXPECT_TRUE(connectController()) << done.toStdString();
        m_online = true;
        m_swapped = false;
        m_pickPending = false;
        checkPageShowsState(done);
    }

    Expect sessionStep(Step step, QRandomGenerator &random, QString &done) override
    {
        switch (step) {
        case Step::DisconnectInReadOut: {
            if (m_online)
                break;
            // The controller answers, then one request of its read-out gets no reply; the user
            // clicks Disconnect while it waits.
            static const char *const cuts[] = {"22", "01", "19!getrangecode 0 2", "19!get_ipfilter 1"};
            const QString cut = QLatin1String(cuts[random.bounded(int(std::size(cuts)))]);
            done = QStringLiteral("Connect, Disconnect while it waits for \"%1\"").arg(cut);
            fake.console.addConsoleFault(cut, {fake::LinkFault::Action::Silent, 0, 0, 1});
            const QMetaObject::Connection clicking = QObject::connect(
                &fake.console, &fake::FakeConsoleState::commandReceived, &window(), [this, cut](const QString &command) {
                    if (command == cut)
                        QTimer::singleShot(0, &window(), [this] { window().controllerFrame().cmdDisconnect()->click(); });
                });
            const qsizetype before = ends.size();
            window().controllerFrame().cmdConnect()->click();
            EXPECT_TRUE(waitUntil([&] { return ends.size() > before && ctx().session.Online == 0 && !ctx().busy.isBusy(); },
                                  kWaitMs))
                << done.toStdString();
            QObject::disconnect(clicking);
            checkWindowShowsState(done);
            // Nothing of it passes for the controller's settings: read whole again.
            reconnectWhole(done);
            return Expect::CheckedInStep;
        }
        case Step::KindSwitchAndBack:
            if (m_online)
                break;
            done = QStringLiteral("Windows: the gateway kind and back");
            rigwell::testing::triggerMenu(window(), QStringLiteral("mnuWindows_4988E"));
            rigwell::testing::triggerMenu(window(), QStringLiteral("mnuWindows_3500E"));
            // What was shown ended with its kind: a save writes nothing of it.
            EXPECT_EQ(ctx().state.ControllerCaption, state::kUnnamedControllerCaption) << done.toStdString();
            {
                // The window starts anew: the address box shows the address last connected (the
                // default before any), and that is the address Connect uses.
                QLineEdit *box = window().controllerFrame().txtIP();
                EXPECT_EQ(box->text(), app::configuredIp(ctx().iniConfig)) << done.toStdString();
                EXPECT_EQ(ctx().session.IPText, box->text()) << done.toStdString();
                // The user types the fake's address again where the box shows another.
                if (box->text() != kFakeAddress) {
                    box->setText(kFakeAddress);
                    done += QStringLiteral(", the address typed again");
                }
            }
            m_expected.clear();
            m_expectedConfig.clear();
            m_outputsShown = false;
            m_pickPending = false;
            break;
        case Step::WatchdogAcrossControllers: {
            if (!m_online)
                break;
            done = QStringLiteral("WDT left open, Disconnect, Connect to another controller");
            if (!openWdt(done))
                break;
            window().controllerFrame().cmdDisconnect()->click();
            EXPECT_TRUE(waitUntil([&] { return ctx().session.Online == 0; }, kWaitMs));
            goOffline();
            // Another controller answers on the address: its block holds other counts.
            fake.controller.setHoldingRegister(kWatchdogBlock + 1, quint16(10 + random.bounded(5)));
            fake.controller.setHoldingRegister(kWatchdogBlock + 3, quint16(10 + random.bounded(5)));
            EXPECT_TRUE(connectController()) << done.toStdString();
            m_online = true;
            m_swapped = false;
            checkPageShowsState(done);
            return Expect::CheckedInStep;
        }
        case Step::OffLineCounterPages: {
            if (m_online || ctx().session.CommunicationMode != state::kModeOfflineFile)
                break;
            window().slotPanel().optSlot_Click(kCounterSlot);
            if (window().modulePages().frontPage() != QLatin1String("fme3580"))
                break;
            gui::CounterPages &page = window().modulePages().counter();
            const bool defaults = random.bounded(2) == 1;
            done = defaults ? QStringLiteral("off line: 3580 Set default") : QStringLiteral("off line: 3580 Set");
            const QString held = page.txt3580LPF_Us(0)->text();
            page.txt3580LPF_Us(0)->setText(QString::number(100 + random.bounded(900)));
            const qsizetype before = trail.size();
            (defaults ? page.cmdSet3580_Default() : page.cmdSet3580())->click();
            const Trail said = trail.mid(before);
            EXPECT_TRUE(!said.isEmpty() && said.last().contains(QLatin1String("nothing was sent")))
                << done.toStdString() << ": " << said.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(said.filter(QRegularExpression(QStringLiteral("^> "))).isEmpty()) << done.toStdString();
            EXPECT_EQ(page.txt3580LPF_Us(0)->text(), held) << done.toStdString();
            return Expect::CheckedInStep;
        }
        default:
            break;
        }
        return Expect::Nothing;
    }
};

TEST_P(SessionJourney, KeepsEveryInvariant)
{
    const QStringList faults = journey(GetParam(), kStepsPerJourney);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// Each of the steps at least once, in an order that reaches them all (Disconnect in a read-out
// after a file and after another controller), the window checked after every step.
TEST_F(SessionJourney, EachStepInTurn)
{
    QRandomGenerator random(7);
    const Step walk[] = {Step::Connect, Step::SaveAs, Step::Disconnect, Step::LoadSaved, Step::OffLineCounterPages,
                         Step::KindSwitchAndBack, Step::SaveAs, Step::LoadSaved, Step::DisconnectInReadOut,
                         Step::WatchdogAcrossControllers, Step::Disconnect, Step::DisconnectInReadOut,
                         Step::Disconnect, Step::KindSwitchAndBack, Step::SaveDefault};
    for (const Step step : walk) {
        QString done;
        run(step, random, done);
        ASSERT_FALSE(done.isEmpty()) << "step " << int(step) << " was not offered";
        QCoreApplication::processEvents();
        afterStep(done);
        ASSERT_FALSE(HasFailure()) << done.toStdString();
    }
}

// Seeds that draw the steps above among the others: 2 and 5 (Disconnect in a read-out, the WDT
// dialog across a change of controller); 7005009, 7005018 and 7005035 (a kind switch and back,
// then a Connect: the box shows the address last connected, not the one typed before).
INSTANTIATE_TEST_SUITE_P(Seed, SessionJourney, ::testing::ValuesIn(journeySeeds({2, 5, 7005009, 7005018, 7005035})),
                         seedName);

// The same journeys on the serial controller over a pty. The window hears of a lost line only
// when it next sends a mailbox command: the user clicks Set All, the command finally fails and
// the window goes off line with the mailbox's one message box; the user then plugs the adapter
// in again, under another device name.
class SerialJourney : public OutputsJourneyOf<rigwell::testing::MainWindowFixture>
{
protected:
    static constexpr int kStation = 3;

    void SetUp() override
    {
        ASSERT_TRUE(line.start({.models = {m_aiModel, "3556", "3580", "3524"}, .units = {kStation}, .lineBaud = 115200}))
            << line.errorString().toStdString();
        // The AO module follows the others: four slots, as a serial controller has them.
        m_aoSlot = 3;
        for (int ch = 0; ch < kAiChannels; ++ch)
            line.console.consoleSlots[kAiSlot].rangeCodes[size_t(ch)] = 8;
        for (int ch = 0; ch < kAoChannels; ++ch)
            line.console.consoleSlots[size_t(m_aoSlot)].rangeCodes[size_t(ch)] = 0x30;
        f.serialPorts.setNames({line.masterEnd()});
        create(app::ControllerKind::SerialSlot);
        ctx().abort.setDefaultLimitMs(3000);
        subsystems = std::make_unique<gui::Subsystems>(ctx(), window());
        subsystems->counterConfigView().counterConfig().setPacing({0, 0, 0, 0});
        window().hooks().optSlot_Click = [this](int slot) { window().slotPanel().optSlot_Click(slot); };
        ASSERT_TRUE(load());
        window().show();
        recordTrail();
        // The mailbox commands in the trail, in the words of its checks: a set or a read.
        QObject::connect(&line.mailbox, &fake::FakeMailbox::commandLogged, [this](const fake::MailboxLogEntry &entry) {
            static const QList<int> sets{7, 16, 19, 20, 23, 24, 27, 29, 31, 33, 34, 38};
            QStringList words{QStringLiteral("MB!%1%2").arg(sets.contains(entry.command) ? "set" : "get").arg(entry.command)};
            for (quint16 word : entry.data)
                words << QString::number(word);
            trail << QStringLiteral("> ") + words.join(QLatin1Char(' '));
        });
        recordOutputTrail();
        watchFaults();
    }

    // Which request the line's fault met, and what the line took after a silence.
    void watchFaults()
    {
        QObject::connect(&line.controller, &fake::FakeControllerState::faultTaken,
                         [this](const fake::FaultRule &rule, int function, int address) {
                             m_faultLogged = true;
                             if (rule.function != -1 || rule.address != -1)
                                 return;
                             faultMet(QStringLiteral("Modbus function %1 at %2").arg(function).arg(address),
                                      rule.action == fake::FaultRule::Action::Delay,
                                      function == 5 || function == 6 || function == 15 || function == 16);
                             // Closed: the adapter is pulled in place of the reply.
                             // The pull waits for the fake's handler to return; when no event
                             // is taken before the links are healed, healLinks pulls it first,
                             // so the pull never lands on the adapter plugged in again.
                             if (m_plan.kind == FaultKind::Closed && !m_unplugged) {
                                 m_unplugged = true;
                                 QTimer::singleShot(0, &window(), [this] { pullAdapter(); });
                             }
                         });
        QObject::connect(&line.controller, &fake::FakeControllerState::requestLogged,
                         [this](const fake::RequestLogEntry &entry) {
                             if (!std::exchange(m_faultLogged, false) && line.controller.servesUnit(entry.unit))
                                 requestOnLink(FaultLink::Serial, QStringLiteral("fn %1 at %2").arg(entry.function).arg(entry.address),
                                              entry.answered);
                         });
    }
    QList<FaultLink> faultLinks() const override { return {FaultLink::Serial}; }
    void closeConnectDialog() override
    {
        if (QPointer<gui::frmSearch> dialog = subsystems->stationSearch(); dialog && dialog->isVisible())
            dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void armFault(const FaultPlan &plan) override
    {
        fake::FaultRule rule;
        rule.remaining = plan.kind == FaultKind::Silent ? -1 : 1;
        rule.skip = plan.skip;
        switch (plan.kind) {
        case FaultKind::Lost:
        case FaultKind::Silent:
        case FaultKind::Closed: rule.action = fake::FaultRule::Action::Silence; break;
        case FaultKind::Late:
            rule.action = fake::FaultRule::Action::Delay;
            rule.delayMs = std::max(ctx().mbRTU.TimeoutMs, 3000) + 1000;
            break;
        case FaultKind::Refused:
            rule.action = fake::FaultRule::Action::Exception;
            rule.exceptionCode = 6;
            break;
        }
        line.controller.addFault(rule);
    }
    void healLinks() override
    {
        line.controller.clearFaults();
        if (m_unplugged) {
            pullAdapter();
            m_unplugged = m_pulled = false;
            EXPECT_TRUE(line.plugIn()) << line.errorString().toStdString();
            f.serialPorts.setNames({line.masterEnd()});
        }
    }
    void pullAdapter()
    {
        if (m_unplugged && !std::exchange(m_pulled, true))
            line.unplug();
    }
    bool m_faultLogged = false;
    bool m_unplugged = false;   // the fault pulls the adapter, until healLinks plugs it in
    bool m_pulled = false;      // ... and it is pulled already
    void TearDown() override
    {
        subsystems.reset();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    fake::FakeControllerState &controllerFake() override { return line.controller; }
    fake::FakeConsoleState &console() override { return line.console; }

    // Connect, Search until `found` holds or `asked` ids were asked, Stop; the dialog, or null.
    QPointer<gui::frmSearch> searchAndStop(int asked)
    {
        window().controllerFrame().cmdConnect()->click();
        QPointer<gui::frmSearch> dialog = subsystems->stationSearch();
        if (dialog)
            rigwell::testing::searchStations(ctx(), *dialog, asked);
        return dialog;
    }
    bool connectController() override
    {
        // The controller's values replace whatever was typed before.
        m_aoEditPending = false;
        QPointer<gui::frmSearch> dialog = searchAndStop(255);
        if (!dialog || dialog->search().foundIds().isEmpty())
            return false;
        dialog->cmdConnect()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ctx().session.Online == 1;
    }
    bool connectRefused() override
    {
        // The station is not on the line this time: the search finds nothing (the user stops it,
        // Connect asks for an id); once a journey, as its time-out is slow, it finds the station,
        // which then falls silent before the probe (no answer is an unsupported station).
        const bool probeSilent = ++m_refusals == 2;
        if (!probeSilent)
            EXPECT_TRUE(line.controller.setUnitIds({kOtherStation}));
        QPointer<gui::frmSearch> dialog = searchAndStop(probeSilent ? 255 : 3);
        if (!dialog)
            return false;
        if (probeSilent)
            EXPECT_TRUE(line.controller.setUnitIds({kOtherStation}));
        dialog->cmdConnect()->click();
        if (dialog)
            dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(line.controller.setUnitIds({kStation}));
        EXPECT_EQ(ctx().session.Online, 0);
        EXPECT_TRUE(window().controllerFrame().cmdConnect()->isEnabled());
        EXPECT_FALSE(window().busyLock().isLocked());
        return true;
    }
    void loseLink() override
    {
        line.unplug();
        // The window learns of it when it next sends a mailbox command, which finally fails: by
        // turns the user's Set All or Disconnect (its freeze).
        const qsizetype boxesBefore = prompter().messageTexts().size();
        if (++m_losses % 2 == 1) {
            setAll();
            // A Set All that refused values left unknown (a read-out cut part-way) sent nothing,
            // so the window cannot have learnt of the line: the user disconnects.
            if (ctx().status.text().contains(QLatin1String("Nothing was sent")))
                window().controllerFrame().cmdDisconnect()->click();
        } else {
            window().controllerFrame().cmdDisconnect()->click();
        }
        EXPECT_TRUE(waitUntil([&] { return ctx().session.Online == 0 && !ctx().busy.isBusy(); }, kWaitMs));
        EXPECT_TRUE(prompter().messageTexts().mid(boxesBefore).join(QLatin1Char('|')).contains(
            QLatin1String("MBRTU Command Error")))
            << prompter().messageTexts().mid(boxesBefore).join(QLatin1Char('|')).toStdString();
        // Plugged in again: the port list offers its new name.
        EXPECT_TRUE(line.plugIn()) << line.errorString().toStdString();
        f.serialPorts.setNames({line.masterEnd()});
    }
    void setAll() override
    {
        if (ctx().session.CurrentSlot == m_aoSlot)
            m_aoEditPending = false;
        analog().cmdSetRangeCode_All()->click();
    }
    QString cutAt() const override { return QStringLiteral("mailbox command 6 (%1 3)").arg(kAiSlot); }
    bool connectCut() override
    {
        QPointer<gui::frmSearch> dialog = searchAndStop(255);
        if (!dialog || dialog->search().foundIds().isEmpty())
            return false;
        // The station fails every read of its answers once it has taken the read of channel 3's
        // range on the AI slot (a failure reply, not silence: the master's time-outs are slow).
        const QMetaObject::Connection cut = QObject::connect(
            &line.mailbox, &fake::FakeMailbox::commandLogged, [this](const fake::MailboxLogEntry &entry) {
                if (entry.command == 6 && entry.data == QList<quint16>{quint16(kAiSlot), 3})
                    line.controller.addFault({fake::FaultRule::Action::Exception, 3, fake::FakeMailbox::kAnswerFirst, 4});
            });
        dialog->cmdConnect()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QObject::disconnect(cut);
        EXPECT_TRUE(waitUntil([&] { return !ctx().busy.isBusy(); }, kWaitMs));
        line.controller.clearFaults();
        return true;
    }
    void refresh() override
    {
        window().controllerFrame().cmdRefresh_3500E()->click();
        EXPECT_TRUE(waitUntil([&] { return !window().busyLock().isLocked() && !ctx().busy.isBusy(); }, kWaitMs));
    }
    void swapModule() override
    {
        m_aiModel = m_aiModel == QLatin1String("34017") ? QStringLiteral("34017D") : QStringLiteral("34017");
        ASSERT_TRUE(line.controller.setSlotModels({m_aiModel, "3556", "3580", "3524"}));
    }
    void setAllWithClicks() override
    {
        // The first mailbox write of Set All (its first range) is slow.
        line.controller.addDelay(16, 1000, 400, 1);
        QTimer::singleShot(100, [&] {
            window().modulePages().hooks().SetAllMBRTU();
            // Disconnect would end the flow: Connect is the other click refused meanwhile.
            window().hooks().cmdConnect_Click();
        });
        setAll();
        line.controller.clearFaults();
    }
    QList<Step> steps() const override
    {
        return {Step::Connect,  Step::ConnectRefused, Step::Disconnect,     Step::LinkLost,   Step::Pick,
                Step::PickAndSetAll, Step::ClicksInSetAll, Step::CounterDefaults, Step::SaveAs, Step::SaveDefault,
                Step::LoadSaved, Step::LoadBroken, Step::Slot,   Step::Monitor,    Step::Refresh,
                Step::SwapModule, Step::AoValuesSetAll, Step::DoValues, Step::OutputValuesOffLine, Step::ConnectCut};
    }

    static constexpr quint8 kOtherStation = 200;
    QString m_aiModel = QStringLiteral("34017");
    int m_refusals = 0;
    int m_losses = 0;
    rigwell::testing::FakeSerialLine line;
    std::unique_ptr<gui::Subsystems> subsystems;
};

TEST_P(SerialJourney, KeepsEveryInvariant)
{
    const QStringList faults = journey(GetParam(), kStepsPerJourney);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// AO and DO power-on and safe values other than the ones a state emptied by Connect holds, so
// that a value the window did not read cannot pass for the controller's.
void holdOutputValues(fake::FakeControllerState &controller, int aoSlot)
{
    for (int ch = 0; ch < kAoChannels; ++ch) {
        controller.setHoldingRegister(320 + 8 * aoSlot + ch, quint16(1000 + ch));
        controller.setHoldingRegister(384 + 8 * aoSlot + ch, quint16(2000 + ch));
    }
    for (int ch = 0; ch < kDoChannels; ch += 3) {
        controller.setCoil(320 + 32 * kDoSlot + ch, true);
        controller.setCoil(576 + 32 * kDoSlot + ch + 1, true);
    }
}

// The same journeys with one ordinary fault on one link at a random request: a lost or late
// reply, a refusal, a link that falls silent for good, a closed link. After the step it met,
// the checks of its flow give way to what must hold whatever the fault: the window takes the
// next click, no line says "not taken" of what the controller carried out, and a save holds
// the controller's values or is refused naming what is unknown.
// The walk also offers a pick with the module changed under it before Refresh (the fixed
// seeds above keep their walks).
class FaultJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        holdOutputValues(fake.controller, m_aoSlot);
    }
    QList<Step> steps() const override { return Journey::steps() + QList<Step>{Step::PickSwapRefresh}; }
};

TEST_P(FaultJourney, KeepsEveryInvariant)
{
    const QStringList faults = journey(GetParam(), kStepsPerJourney, true);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// Seeds chosen so that every kind of fault and every link meets a request: 79 (a late reply to
// the CJC dialog's read), 213 (the console falls silent in Set All), 60 (port 502 closes in
// place of a settings frame's reply), 23 (port 502 refuses the read of the system settings), 9
// (a lost reply to a read of the AO safe values over Modbus TCP); 107 (Connect's first reply
// lost: the Connect must not end on line with a state nothing marks unread); 1447987259 (Modbus
// TCP closed in place of the WDT dialog's read: the save wrote the reset count read before);
// 1330492364 (the console falls silent in a Recover: its read-backs end at once); 7002009 (the
// console falls silent in the CJC dialog's opening: its Set waits out no more than two requests).
INSTANTIATE_TEST_SUITE_P(Seed, FaultJourney,
                         ::testing::ValuesIn(journeySeeds({79, 213, 60, 23, 9, 107, 1447987259, 1330492364, 7002009})),
                         seedName);

// 2149932254: a pick made on line was saved after Disconnect as if the controller had taken it;
// it and 2 also found Connect scanning the vanished port after the line came back under another name.
INSTANTIATE_TEST_SUITE_P(Seed, SerialJourney, ::testing::ValuesIn(journeySeeds({1, 2, 66, 2149932254})), seedName);

// The faulted journeys on the serial line.
class SerialFaultJourney : public SerialJourney
{
protected:
    void SetUp() override
    {
        SerialJourney::SetUp();
        holdOutputValues(line.controller, m_aoSlot);
    }
    QList<Step> steps() const override { return SerialJourney::steps() + QList<Step>{Step::PickSwapRefresh}; }
};

TEST_P(SerialFaultJourney, KeepsEveryInvariant)
{
    const QStringList faults = journey(GetParam(), kStepsPerJourney, true);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// 5 (the adapter pulled in place of a mailbox command's reply), 8 (the line falls silent in a
// Connect's read-out), 12 (a late reply to a mailbox command), 16701962 (the line silent in a
// Connect cut part-way; the Disconnect after it ends a session that read the controller).
INSTANTIATE_TEST_SUITE_P(Seed, SerialFaultJourney, ::testing::ValuesIn(journeySeeds({5, 8, 12, 16701962})), seedName);

// The trail checks themselves, on trails made by hand: each finds its fault and passes the sound
// trail.
TEST(JourneyInvariants, FindOkBeforeReadBackAndSetsSentTwice)
{
    const struct
    {
        const char *name;
        Trail trail;
        bool okEarly;
        bool twice;
    } cases[] = {
        {"ok after its read-back", {"> 19!SetRangeCode 0 0 8", "> 19!getrangecode 0 0", "= Set all ok!"}, false, false},
        {"ok on the set's reply", {"> 19!set3580config_default 2", "= Set 3580 to default ok", "> 19!get3580Config 2 0"},
         true, false},
        {"one set sent twice", {"> 19!SetRangeCode 0 0 8", "> 19!SetRangeCode 0 0 8", "> 19!getrangecode 0 0"}, false,
         true},
        {"a read asked twice is no set", {"> 19!getrangecode 0 0", "> 19!getrangecode 0 0", "= ok"}, false, false},
        {"a read named read", {"> 19!setcjcstatus 3 1", "> 19!readcjcstatus 3", "= Set CJC disable/enable ok"}, false,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!okBeforeReadBack(c.trail).isEmpty(), c.okEarly);
        EXPECT_EQ(!setsSentTwice(c.trail).isEmpty(), c.twice);
    }
    // A set the controller has no read of is confirmed by its reply, when the step says so.
    const Trail noRead{"> 19!setcjc 3 1.5", "= Set CJC value ok."};
    EXPECT_FALSE(okBeforeReadBack(noRead).isEmpty());
    EXPECT_TRUE(okBeforeReadBack(noRead, {QStringLiteral("19!setcjc ")}).isEmpty());
}

// The checks around a fault: the flows that waited for more than one request on a silent link
// (requests outside any flow do not count), and the lines that say "not taken".
TEST(JourneyInvariants, FindFlowsWaitingOnADeadLinkAndNotTakenLines)
{
    using rigwell::testing::flowsWaitingOnADeadLink;
    using rigwell::testing::notTakenLines;
    const struct
    {
        const char *name;
        QStringList requests;
        QStringList twice;
    } cases[] = {
        {"one request ended the flow", {"Set All"}, {}},
        {"each flow one request", {"Refresh", "Set All"}, {}},
        {"the lost reply and its read-back", {"Set All", "Set All"}, {}},
        {"the flow went on waiting", {"Set All", "Set All", "Set All"}, {"Set All"}},
        {"reads outside a flow", {"", "", "Disconnect"}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(flowsWaitingOnADeadLink(c.requests), c.twice) << c.name;
    const QStringList lines{QStringLiteral("no reply to set_filter_n 8; the controller holds 8"),
                            QStringLiteral("The FIFO count 8 was not taken; 4 is the count last confirmed"),
                            QStringLiteral("Set all ok!")};
    EXPECT_EQ(notTakenLines(lines), QStringList{lines[1]});
}

// Counter Defaults wait for their reply: Set All clicked meanwhile is refused at once with a line
// that names both, sends nothing and does not run inside the Defaults' wait; the Defaults' own
// line comes only after every channel was read back.
class FlowRunnerEthernet : public rigwell::testing::FakeWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.controller.setSlotModels({"3580", "34017"}));
        openWindow(app::ControllerKind::EthernetSlot);
        subsystems->counterConfigView().counterConfig().setPacing({0, 0, 0, 0});
        ASSERT_TRUE(connectToFake(kWaitMs));
        QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived,
                         [this](const QString &command) { trail << QStringLiteral("> ") + command; });
        QObject::connect(&ctx().status, &state::StatusBox::textChanged,
                         [this](const QString &line) { trail << QStringLiteral("= ") + line; });
    }
    Trail trail;
};

TEST_F(FlowRunnerEthernet, SetAllDuringCounterDefaultsIsRefusedAndTheDefaultsEndAfterTheirReadBack)
{
    window().slotPanel().optSlot_Click(0);
    fake.console.addConsoleFault(QStringLiteral("set3580config_default"), {fake::LinkFault::Action::Delay, 800, 0, 1});
    bool refusedAtOnce = false;
    QTimer::singleShot(200, [&] {
        const qsizetype before = trail.size();
        window().modulePages().hooks().SetAllTCP();
        // Nothing of Set All ran: no command, and it did not wait.
        refusedAtOnce = trail.size() == before + 1 && trail.last().contains(QLatin1String("Set All was not started"));
    });
    window().modulePages().hooks().cmdSet3580_Default_Click();

    EXPECT_TRUE(refusedAtOnce) << trail.join(QLatin1Char('\n')).toStdString();
    for (const QString &event : std::as_const(trail))
        EXPECT_FALSE(event.contains(QLatin1String("SetRangeCode"), Qt::CaseInsensitive)) << event.toStdString();
    EXPECT_TRUE(okBeforeReadBack(trail).isEmpty()) << okBeforeReadBack(trail).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ctx().status.text().endsWith(QLatin1String(" Set 3580/3584/34084 to default ok")))
        << ctx().status.text().toStdString();
    // The runner is free again: Set All now starts.
    trail.clear();
    window().modulePages().hooks().SetAllTCP();
    EXPECT_TRUE(trail.filter(QStringLiteral("was not started")).isEmpty()) << trail.join(QLatin1Char('\n')).toStdString();
}

// The maintenance window opened while a flow waits would run its own waits inside that one: it
// is refused with a line, like any other flow.
TEST_F(FlowRunnerEthernet, UpdateFirmwareDuringAFlowIsRefused)
{
    window().slotPanel().optSlot_Click(0);
    fake.console.addConsoleFault(QStringLiteral("set3580config_default"), {fake::LinkFault::Action::Delay, 800, 0, 1});
    bool refused = false;
    QTimer::singleShot(200, [&] {
        window().hooks().mnuUpdateFirmware_Click();
        refused = trail.last().contains(QLatin1String("Update Firmware was not started"));
    });
    window().modulePages().hooks().cmdSet3580_Default_Click();
    EXPECT_TRUE(refused) << trail.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(calls.filter(QStringLiteral("modal")).isEmpty()) << calls.join(QLatin1Char('\n')).toStdString();
}

// With one read-back silent the Defaults never say "ok": the failure line names the channel.
TEST_F(FlowRunnerEthernet, CounterDefaultsWithASilentReadBackWriteOnlyTheFailure)
{
    window().slotPanel().optSlot_Click(0);
    ctx().abort.setDefaultLimitMs(500);
    fake.console.addConsoleFault(QStringLiteral("19!get3580Config 0 3"), {fake::LinkFault::Action::Silent, 0, 0, -1});
    window().modulePages().hooks().cmdSet3580_Default_Click();
    for (const QString &event : std::as_const(trail))
        EXPECT_FALSE(event.startsWith(QLatin1Char('=')) && isOkLine(event)) << event.toStdString();
    EXPECT_TRUE(ctx().status.text().contains(QLatin1String("channel 3"))) << ctx().status.text().toStdString();
}

// The serial Disconnect sends the freeze and reads it back with the runner held: a second
// Disconnect and a Set All clicked in its wait are refused with their lines, the freeze goes out
// once, and the closing link's own line never replaces the Disconnect's.
class FlowRunnerSerial : public rigwell::testing::SerialWindowFixture
{
protected:
    static constexpr int kStation = 3;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            connectOverTheLine({.models = {"34017Z-SE", "3556"}, .units = {kStation}, .lineBaud = 115200}));
        QObject::connect(&ctx().status, &state::StatusBox::textChanged,
                         [this](const QString &text) { lines << text; });
    }
    int freezesSent() const
    {
        int n = 0;
        for (const fake::MailboxLogEntry &entry : line.mailbox.log())
            n += entry.command == 19 ? 1 : 0;
        return n;
    }

    // Disconnect with a second Disconnect and a Set All clicked in its wait for the freeze.
    void disconnectWithClicksInItsWait(bool readBackFails)
    {
        lines.clear();
        line.mailbox.clearLog();
        // The freeze's write takes a while, as a busy line does.
        line.controller.addDelay(16, 1000, 600, 1);
        if (readBackFails)
            line.controller.addException(3, 1100, 4, -1);
        QTimer::singleShot(150, [&] {
            window().controllerFrame().cmdDisconnect()->click();
            window().hooks().cmdDisconnect_Click();
            window().modulePages().hooks().SetAllMBRTU();
        });
        window().hooks().cmdDisconnect_Click();
        line.controller.clearFaults();

        EXPECT_EQ(freezesSent(), 1);
        EXPECT_EQ(ctx().session.Online, 0);
        EXPECT_FALSE(lines.filter(QStringLiteral("Disconnect was not started")).isEmpty()) << lines.join('|').toStdString();
        EXPECT_FALSE(lines.filter(QStringLiteral("Set All was not started")).isEmpty()) << lines.join('|').toStdString();
        EXPECT_TRUE(lines.filter(QStringLiteral("connection closed")).isEmpty()) << lines.join('|').toStdString();
    }

    QStringList lines;
};

TEST_F(FlowRunnerSerial, DisconnectHoldsTheRunnerUntilItsFreezeIsReadBack)
{
    disconnectWithClicksInItsWait(false);
    EXPECT_TRUE(lines.filter(QStringLiteral("MBRTU Command Error")).isEmpty()) << lines.join('|').toStdString();
    EXPECT_FALSE(ctx().status.text().contains(QLatin1String("not frozen"))) << ctx().status.text().toStdString();
}

// A freeze that cannot be read back is said, and that line stays after the link has closed.
TEST_F(FlowRunnerSerial, AFreezeNotReadBackKeepsItsLineAfterTheClose)
{
    disconnectWithClicksInItsWait(true);
    EXPECT_TRUE(ctx().status.text().contains(QLatin1String("was not frozen"))) << ctx().status.text().toStdString();
}

} // namespace
