/*
 * Builds the watchdog dialog: four label-and-box rows (CPU status, reset events, watchdog time,
 * event count) with Clear and Set buttons, a read-only description and Close. Shown values come
 * from watchdog::WatchdogResults and are redrawn on each changed signal. Actions go to
 * config::WatchdogSettings, whose busy signal disables the three action buttons while a command
 * runs. Closing through done() marks the dialog unloaded, clears the shown time and the results,
 * and deletes the dialog later; cmdWDTSet_Click checks for both cases after its call returns.
 */
#include "gui/config/wdt_dialog.h"

#include "core/platform/number_text.h"

#include "core/app/core_context.h"
#include "core/config/watchdog_settings.h"
#include "core/watchdog/watchdog_results.h"
#include "gui/widgets/control_text.h"
#include "gui/widgets/named_widget.h"
#include "gui/widgets/wheel_guard.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QtMath>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace rigwell::gui {

frmWDT::frmWDT(CoreContext &ctx, watchdog::WatchdogResults &results, config::WatchdogSettings &settings,
               QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_results(results), m_settings(settings)
{
    setObjectName(QStringLiteral("frmWDT"));
    setWindowTitle(QStringLiteral("WDT"));

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // Builds one grid row: the label in column 0, the box in column 1 and, when a button pointer
    // is given, the button in column 2. The created widgets are written back into the members
    // passed by reference.
    const auto row = [&](int r, QLabel *&label, const char *labelName, QLineEdit *&box, const char *boxName,
                         QPushButton **button, const char *buttonName) {
        label = named<QLabel>(this, QLatin1String(labelName));
        box = named<QLineEdit>(this, QLatin1String(boxName));
        grid->addWidget(label, r, 0);
        grid->addWidget(box, r, 1);
        if (button) {
            *button = named<QPushButton>(this, QLatin1String(buttonName));
            grid->addWidget(*button, r, 2);
        }
    };
    row(0, m_labCPUStatus, "labCPUStatus", m_txtCPUStatus, "txtCPUStatus", nullptr, nullptr);
    row(1, m_labCPUResetEvents, "labCPUResetEvents", m_txtCPUResetEvents, "txtCPUResetEvents",
        &m_cmdCPUResetEventsClear, "cmdCPUResetEventsClear");
    row(2, m_labWDTTime, "labWDTTime", m_txtWDTTimer, "txtWDTTimer", &m_cmdWDTSet, "cmdWDTSet");
    row(3, m_labWDTEventCount, "labWDTEventCount", m_txtWDTEventCount, "txtWDTEventCount",
        &m_cmdWDTEventCountClear, "cmdWDTEventCountClear");
    // Only the watchdog time box stays editable; the other three only display results.
    for (QLineEdit *shownOnly : {m_txtCPUStatus, m_txtCPUResetEvents, m_txtWDTEventCount})
        shownOnly->setReadOnly(true);
    layout->addLayout(grid);

    m_txtWDTDescription = named<QPlainTextEdit>(this, QStringLiteral("txtWDTDescription"));
    m_txtWDTDescription->setReadOnly(true);
    layout->addWidget(m_txtWDTDescription);
    m_cmdClose = named<QPushButton>(this, QStringLiteral("cmdClose"));
    layout->addWidget(m_cmdClose, 0, Qt::AlignRight);

    // Return in the time box sets the time; no button is pressed by Return elsewhere.
    noDefaultButtons(*this);
    // Return does nothing while the Set button is held disabled, so a busy command can't be
    // re-entered from the keyboard.
    connect(m_txtWDTTimer, &QLineEdit::returnPressed, this, [this] {
        if (m_cmdWDTSet->isEnabled())
            cmdWDTSet_Click();
    });
    connect(m_cmdWDTSet, &QPushButton::clicked, this, &frmWDT::cmdWDTSet_Click);
    connect(m_cmdWDTEventCountClear, &QPushButton::clicked, this, &frmWDT::cmdWDTEventCountClear_Click);
    connect(m_cmdCPUResetEventsClear, &QPushButton::clicked, this, &frmWDT::cmdCPUResetEventsClear_Click);
    connect(m_cmdClose, &QPushButton::clicked, this, &frmWDT::cmdClose_Click);
    connect(&m_results, &watchdog::WatchdogResults::changed, this, &frmWDT::showResults);
    connect(&m_settings, &config::WatchdogSettings::busy, this, &frmWDT::holdButtons);

    Form_Load();
    // The busy state is read directly, since the busy signal may have fired before this dialog
    // connected to it.
    holdButtons(m_settings.isBusy());
}

void frmWDT::Form_Load()
{
    const QString section = QStringLiteral("WDT");
    const auto text = [&](const char *key) { return m_ctx.Lng_Getkey(section, QLatin1String(key)); };
    setControlText(m_cmdClose, text("Close"));
    setControlText(m_cmdCPUResetEventsClear, text("Clear"));
    setControlText(m_cmdWDTEventCountClear, text("Clear"));
    setControlText(m_cmdWDTSet, text("Set"));
    setControlText(m_labCPUStatus, text("CPUStatus"));
    setControlText(m_labCPUResetEvents, text("CPUResetEventCount"));
    setControlText(m_labWDTEventCount, text("WDTResetEventCount"));
    // Controllers at or above the whitelist/watchdog-ms library version take the time in
    // milliseconds, older ones in seconds; the label and the description both follow that choice.
    const bool milliseconds = m_ctx.state.IOLibVersionNum >= state::version::kIoWhitelistFilterWatchdogMs;
    setControlText(m_labWDTTime, text(milliseconds ? "WDTDuration_ms" : "WDTDuration_Sec"));
    // The description is kept so showResults can append it after the log on every redraw.
    m_description = text(milliseconds ? "WDTDescription_ms" : "WDTDescription_Sec");
    sizeDescription();
    showResults();
}

void frmWDT::sizeDescription()
{
    // In the font's units, so the box grows with the DPI: the description whole at a width of
    // about 48 characters, and two result lines above it, without scrolling.
    QPlainTextEdit *box = m_txtWDTDescription;
    const QFontMetrics metrics(box->font());
    const int margin = qCeil(box->document()->documentMargin());
    const int frame = 2 * box->frameWidth();
    // Example: with an average character width of 7 px the width is 336; with a document margin of
    // 4 the text wraps at 328. If it wraps to 5 lines totalling 80 px and lineSpacing is 16, the
    // minimum height is 80 + 32 + 8 plus the frame.
    const int width = 48 * metrics.averageCharWidth();
    // The very tall rectangle (1 << 20) lets the wrapped text take its full height unclipped.
    const QRect text = metrics.boundingRect(QRect(0, 0, width - 2 * margin, 1 << 20), Qt::TextWordWrap, m_description);
    box->setMinimumSize(width + frame, text.height() + 2 * metrics.lineSpacing() + 2 * margin + frame);
}

void frmWDT::showResults()
{
    m_txtCPUStatus->setText(m_results.resetCause());
    m_txtCPUResetEvents->setText(m_results.resetCount());
    // The time box is rewritten only when the confirmed time changes, so unrelated result updates
    // don't overwrite a time the user is typing.
    if (m_results.watchdogTime() != m_shownTime) {
        m_shownTime = m_results.watchdogTime();
        m_txtWDTTimer->setText(m_shownTime);
    }
    m_txtWDTEventCount->setText(m_results.eventCount());
    // The log text comes first, then the fixed description.
    m_txtWDTDescription->setPlainText(m_results.log() + m_description);
}

void frmWDT::cmdWDTSet_Click()
{
    const QString typed = m_txtWDTTimer->text();
    // Disconnect or a close during the Set's waits unloads the dialog, which may be gone after.
    const QPointer<frmWDT> self(this);
    m_settings.cmdWDTSet_Click(typed);
    // The QPointer catches a dialog already deleted; m_unloaded catches one that was closed but
    // whose deleteLater has not yet run.
    if (!self || m_unloaded)
        return;
    // A time that went out shows, whatever the write's end, the time the controller confirmed
    // last; a time refused before sending stays for the user to correct.
    const std::optional<qint16> time = rigwell::platform::parseInteger16(typed);
    // Example: "30" parses as non-negative, so the box shows the confirmed time, while "-1" or
    // text that does not parse stays as typed.
    if (time && *time >= 0) {
        m_shownTime = m_results.watchdogTime();
        m_txtWDTTimer->setText(m_shownTime);
    }
}

void frmWDT::cmdWDTEventCountClear_Click()
{
    m_settings.cmdWDTEventCountClear_Click();
}

void frmWDT::cmdCPUResetEventsClear_Click()
{
    m_settings.cmdCPUResetEventsClear_Click();
}

void frmWDT::done(int result)
{
    // Unloaded: what it showed goes with it.
    m_unloaded = true;
    m_shownTime.clear();
    m_results.clear();
    QDialog::done(result);
    // Deletion is deferred, so a Set still inside its waits returns to a live object that it can
    // test through m_unloaded.
    deleteLater();
}

void frmWDT::holdButtons(bool busy)
{
    // Close is left out, so the dialog can still be closed while a command runs.
    for (QPushButton *button : {m_cmdWDTSet, m_cmdWDTEventCountClear, m_cmdCPUResetEventsClear})
        button->setEnabled(!busy);
}

} // namespace rigwell::gui
