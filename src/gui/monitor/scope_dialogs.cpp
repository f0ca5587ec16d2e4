/*
 * Builds the trend window's two modeless dialogs from named widgets. The channel dialog turns its
 * button clicks into signals that carry the value box's text. The range dialog turns Set into a
 * signal that carries all five box texts. Both only show and collect text; setUp and fill load
 * what the trend's core decided.
 */
#include "gui/monitor/scope_dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rigwell::gui::monitor {

namespace {
// Auto default is off, so pressing Enter in a text box does not click one of the dialog's buttons.
QPushButton *button(const char *name, const char *text, QWidget *parent)
{
    auto *b = new QPushButton(QLatin1String(text), parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QLineEdit *box(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}
} // namespace

ScopeChannelInfoDialog::ScopeChannelInfoDialog(QWidget *parent)
    : QDialog(parent),
      m_labIO(new QLabel(this)),
      m_txtValue(box("txtValue", this)),
      m_cmdSetValue(button("cmdSetValue", "Set", this))
{
    setObjectName(QStringLiteral("frmScopeChannelInfo"));
    setWindowTitle(QStringLiteral("Channel Information"));
    // Modeless, so the trend window stays usable while the dialog is open.
    setModal(false);
    m_labIO->setObjectName(QStringLiteral("labIO"));
    static const char *const captions[3] = {"Off", "On", "Inverse"};
    for (int i = 0; i < 3; ++i) {
        // All three switch buttons share the object name cmdSetDO and differ only by index. The
        // lambda captures i by value and emits it as 0 Off, 1 On, 2 Inverse.
        m_cmdSetDO[std::size_t(i)] = button("cmdSetDO", captions[i], this);
        connect(m_cmdSetDO[std::size_t(i)], &QPushButton::clicked, this,
                [this, i] { emit setDOClicked(i, m_txtValue->text()); });
    }
    // Set and the switches send the box's text as it is at the moment of the click, unchecked
    // here.
    connect(m_cmdSetValue, &QPushButton::clicked, this, [this] { emit setValueClicked(m_txtValue->text()); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_labIO);
    layout->addWidget(m_txtValue);
    auto *buttons = new QHBoxLayout;
    // Shown left to right as On, Off, Inverse.
    buttons->addWidget(m_cmdSetDO[1]);
    buttons->addWidget(m_cmdSetDO[0]);
    buttons->addWidget(m_cmdSetDO[2]);
    buttons->addWidget(m_cmdSetValue);
    layout->addLayout(buttons);
}

// Showing and enabling follow the core's button flags. The three switches always share one state,
// and Set has its own.
void ScopeChannelInfoDialog::setUp(const rigwell::monitor::TrendChannelInfo &info)
{
    m_labIO->setText(info.caption);
    m_txtValue->setText(info.value);
    for (QPushButton *b : m_cmdSetDO) {
        b->setVisible(info.buttons.switchesShown);
        b->setEnabled(info.buttons.switchesEnabled);
    }
    m_cmdSetValue->setVisible(info.buttons.setShown);
    m_cmdSetValue->setEnabled(info.buttons.setEnabled);
}

// Changes only the value box, leaving the caption and buttons as setUp left them.
void ScopeChannelInfoDialog::showValue(const QString &text) { m_txtValue->setText(text); }

EditScopeRangeDialog::EditScopeRangeDialog(QWidget *parent)
    : QDialog(parent),
      m_txtYMax(box("txtYMax", this)),
      m_txtYMin(box("txtYMin", this)),
      m_txtXspan(box("txtXspan", this)),
      m_txtXAxis(box("txtXAxis", this)),
      m_txtTimerInterval(box("txtTimerInterval", this)),
      m_cmdGo(button("cmdGo", "Set", this)),
      m_cmdExit(button("cmdExit", "Exit", this))
{
    setObjectName(QStringLiteral("frmEditScopeRange"));
    setWindowTitle(QStringLiteral("Change Scope Range"));
    setModal(false);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Y-axis Max."), m_txtYMax);
    form->addRow(QStringLiteral("Y-axis Min."), m_txtYMin);
    form->addRow(QStringLiteral("X-axis Range (minutes)"), m_txtXspan);
    form->addRow(QStringLiteral("Buffer Size"), m_txtXAxis);
    form->addRow(QStringLiteral("Timer Interval (ms)"), m_txtTimerInterval);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_cmdGo);
    buttons->addWidget(m_cmdExit);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Set hands over the boxes' current texts; Exit only closes the dialog and sends nothing.
    connect(m_cmdGo, &QPushButton::clicked, this, [this] { emit setClicked(boxes()); });
    connect(m_cmdExit, &QPushButton::clicked, this, &QDialog::close);
}

void EditScopeRangeDialog::fill(const rigwell::monitor::TrendRangeTexts &t)
{
    m_txtYMax->setText(t.yMax);
    m_txtYMin->setText(t.yMin);
    m_txtXspan->setText(t.xSpanMinutes);
    m_txtXAxis->setText(t.bufferSize);
    m_txtTimerInterval->setText(t.timerInterval);
}

rigwell::monitor::TrendRangeTexts EditScopeRangeDialog::boxes() const
{
    // The field order must match TrendRangeTexts as fill reads it: Y max, Y min, X span in
    // minutes, buffer size, timer interval.
    return {m_txtYMax->text(), m_txtYMin->text(), m_txtXspan->text(), m_txtXAxis->text(),
            m_txtTimerInterval->text()};
}

} // namespace rigwell::gui::monitor
