#pragma once

#include "core/app/busy_flows.h"
#include "core/link_ethernet/console_client.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>
#include <utility>

namespace rigwell {
class CoreContext;
}

namespace rigwell::config {

// The adjustment spinner of frmCJC: -5000 to 5000, shown divided by 100 ("0.00").
inline constexpr int kCjcAdjustMin = -5000;
inline constexpr int kCjcAdjustMax = 5000;
// `updownCJCAdjustValue_UpClick`/`_DownClick`: the spinner's value / 100 in single precision,
// "0.00" (123 gives "1.23", -5000 gives "-50.00").
QString cjcAdjustText(int spinnerValue);
// The adjustment as it is sent: a plain decimal ("1.5", "-0.25", ".5"), blanks around it
// dropped. Nothing for any other text.
std::optional<QString> cjcAdjustArgument(const QString &text);

// The AI filter's FIFO count the prompt names.
inline constexpr int kFilterCountMin = 5;
inline constexpr int kFilterCountMax = 20;

// What frmCJC must show besides the console replies (LinkEvents::cjcValueShown and
// cjcStatusShown, which the console's reply handler raises).
class CjcEvents : public QObject
{
    Q_OBJECT
public:
    explicit CjcEvents(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void setButtonEnabled(bool enabled);   // frmCJC.cmdSet
    void switchUnknown();                  // frmCJC: neither option, the switch was not read
    void adjustmentUnknown();              // frmCJC.txtCJCAdjustValue emptied: not taken
    void ended();                          // the dialog's flow ended without it (Disconnect, link lost)
};

// The console work of the CJC dialog `frmCJC` and of the AI filter button, on the module of
// CurrentSlot. Every command first waits until the console is idle and then for its reply,
// each wait bounded by the abort token's limit; nothing is sent while the console is not
// connected. Timer1 reads the value only while the console is idle and is paused while Set
// runs.
//
// The open dialog is one flow (open() to Form_Unload): it holds the runner, so the main window
// stays live and refuses what sends; its readings and Sets are its steps. Disconnect (the flow
// aborted), the console link closing and the console falling silent end it with a line saying
// what was done, and ended() asks the dialog to close; closing the dialog while a step waits
// ends that step at once.
class CjcSettings : public QObject
{
    Q_OBJECT
public:
    CjcSettings(CoreContext &core, link_ethernet::ConsoleClient &console, QObject *parent = nullptr);

    CjcEvents &events() { return m_events; }
    QTimer &Timer1() { return m_timer; }
    bool isLoaded() const { return m_loaded; }
    bool consoleConnected() const { return m_console.isConnected(); }
    CoreContext &core() const { return m_core; }

    // The dialog's flow begins; false (refused with its line) while another flow runs.
    bool open();
    bool isOpen() const { return m_flow.has_value(); }

    // `frmCJC.Form_Load` (run again by Set): the value read, then the switch, then Timer1
    // started (1000 ms).
    void Form_Load();
    // `frmCJC.Form_Activate`: one more reading of the value.
    void Form_Activate();
    // `frmCJC.Timer1_Timer`: reads the value when the console is idle; else the tick sends
    // nothing.
    void Timer1_Timer();
    // `frmCJC.cmdSet_Click`: the adjustment `adjustText` and the switch, then the load steps
    // again, in which the switch is read back and compared with what was sent (the controller
    // has no read of the adjustment: its reply is all that confirms it). An adjustment that is
    // not a number is reported and nothing is sent. True, with "Set CJC disable/enable ok" in
    // the status box, only when the controller took the adjustment and holds the switch sent;
    // otherwise the status box says what failed and the dialog shows the switch and reading
    // read back after the failure: neither option when the switch could not be read, and no
    // adjustment when the controller did not take it.
    bool cmdSet_Click(const QString &adjustText, bool enable);
    // `frmCJC.Form_Unload`: Timer1 stopped; a Set still running does not load again. The dialog's
    // flow ends; a step still waiting ends at once, with a line.
    void Form_Unload();

    // `cmdFilterSetting_Click`: the count read, the user asked for a new one (5 to 20), the
    // count set and the controller's answer shown. Cancel, an empty answer or a count outside
    // 5 to 20 sends nothing more.
    void cmdFilterSetting_Click();

private:
    // A reading or Set of the open dialog: a step of its flow, which lasts until the step returns.
    class Step
    {
    public:
        explicit Step(CjcSettings &settings);
        ~Step() { --m_settings.m_steps; }
        Step(const Step &) = delete;
        Step &operator=(const Step &) = delete;

    private:
        CjcSettings &m_settings;
        std::optional<app::BusyFlows::Hold> m_hold;
    };

    link_ethernet::ConsoleAnswer send(const QString &code, const QString &command);
    QString slotText() const;
    // The flow ended without the dialog: `why` opens the line.
    void endFlow(const QString &why);
    QString doneText() const;

    CoreContext &m_core;
    link_ethernet::ConsoleClient &m_console;
    CjcEvents m_events;
    QTimer m_timer;
    bool m_loaded = false;
    bool m_setting = false;
    // The tick's reading waits for its reply: a Set pressed then runs after it, not inside it.
    bool m_reading = false;
    std::optional<std::pair<QString, bool>> m_deferredSet;
    std::optional<app::BusyFlows::Hold> m_flow;
    int m_steps = 0;
};

} // namespace rigwell::config
