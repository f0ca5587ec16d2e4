/*
 * Builds the gateway configuration frame out of children placed in twips. It holds two diagram
 * images in the same spot with the second hidden, a COM port group, a column of hidden mode lines,
 * a system settings group with alias, and a Modbus/RTU group whose combos stay empty. Owners push
 * state in through showComPortList, showModeLabels, showSystemPanel and showPortDefaults, and read
 * the port boxes back with comPortPanel. A user's port choice is only reported through
 * comPortChosen; cboCOMPort_Click fills the boxes from config::comPortView and then updates the
 * timeout box through cboEnableMode_Click. Every button starts disabled except the alias Set.
 */
#include "gui/config/gateway_panel.h"

#include "core/config/com_port_panel.h"
#include "core/link_ethernet/settings_frames.h"
#include "core/state/controller_state.h"
#include "gui/widgets/known_look.h"
#include "gui/widgets/named_widget.h"
#include "gui/widgets/twips.h"
#include "gui/resources/resources.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace rigwell::gui {

namespace {

// Every label is 285 twips high; the callers choose only its position and width.
QLabel *label(QWidget *parent, const QString &name, const QString &text, int left, int top,
              int width)
{
    auto *l = named<QLabel>(parent, name);
    l->setText(text);
    placeTwips(l, left, top, width, 285);
    return l;
}

// Buttons are created disabled, 405 twips high and 1200 wide by default; only the alias Set is
// enabled here.
QPushButton *button(QWidget *parent, const QString &name, const QString &text, int left, int top,
                    int width = 1200)
{
    auto *b = named<QPushButton>(parent, name);
    b->setText(text);
    b->setEnabled(false);
    placeTwips(b, left, top, width, 405);
    return b;
}

// Every combo is 2700 by 330 twips; only its editability and position vary.
QComboBox *combo(QWidget *parent, const QString &name, bool editable, int left, int top)
{
    auto *c = named<QComboBox>(parent, name);
    c->setEditable(editable);
    placeTwips(c, left, top, 2700, 330);
    return c;
}

// A text box with its spinner: the spinner shows only its arrows and keeps the box's number.
QSpinBox *upDown(QLineEdit *box, const QString &name, int low, int high)
{
    // The spinner sits 18 px wide against the right edge of the box's current geometry, so the box
    // must be placed before this is called.
    auto *spin = named<QSpinBox>(box->parentWidget(), name);
    spin->setRange(low, high);
    const QRect place = box->geometry();
    spin->setGeometry(place.right() + 1, place.y(), 18, place.height());
    QObject::connect(spin, &QSpinBox::valueChanged, box,
                     [box](int value) { box->setText(QString::number(value)); });
    // A typed value moves the spinner only if it is a whole number within range and differs from
    // the spinner's value. With a range of 0 to 255, "300" or "abc" leave the spinner unchanged.
    // The blocker stops the spinner from rewriting the text being typed.
    QObject::connect(box, &QLineEdit::textChanged, spin, [spin](const QString &text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (ok && value >= spin->minimum() && value <= spin->maximum() && value != spin->value()) {
            const QSignalBlocker quiet(spin);
            spin->setValue(value);
        }
    });
    // The spinner is not a child of the box, so it is deleted explicitly when the box is
    // destroyed.
    QObject::connect(box, &QWidget::destroyed, spin, &QObject::deleteLater);
    return spin;
}

QLineEdit *textBox(QWidget *parent, const QString &name, int left, int top, int width)
{
    auto *box = named<QLineEdit>(parent, name);
    placeTwips(box, left, top, width, 330);
    return box;
}

} // namespace

GatewayPanel::GatewayPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("fme4988E"));
    setAutoFillBackground(true);

    m_image1 = named<QLabel>(this, QStringLiteral("Image1"));
    m_image1->setPixmap(ownPicture(QStringLiteral("diagram_gateway.png")));
    m_image2 = named<QLabel>(this, QStringLiteral("Image2"));
    m_image2->setPixmap(ownPicture(QStringLiteral("diagram_slot_controller.png")));
    // Both diagrams share one rectangle and only the first shows at start; showSerialDiagram
    // changes the second's picture, not which one is visible.
    for (QLabel *image : {m_image1, m_image2})
        placeTwips(image, 5700, 150, 6000, 2550);
    m_image2->hide();

    buildComPortPanel();
    buildModeLines();
    buildSystemSettings();
    buildModbusRtuSettings();
}

void GatewayPanel::showSerialDiagram(bool serial)
{
    // Only the picture changes; whether Image2 is visible is left as it was.
    m_image2->setPixmap(ownPicture(serial ? QStringLiteral("diagram_slot_controller_rtu.png")
                                          : QStringLiteral("diagram_slot_controller.png")));
}

void GatewayPanel::buildComPortPanel()
{
    auto *frame = named<QGroupBox>(this, QStringLiteral("fmeCOMPortSetting"));
    frame->setTitle(QStringLiteral("COM Port Settings"));
    // Narrow enough that the eight mode lines to its right stay clear of it.
    placeTwips(frame, 270, 4260, 4560, 3360);
    // The member pointers let a single loop create each label and combo and store the combo in its
    // own field.
    const struct
    {
        QComboBox *GatewayPanel::*member;
        const char *name;
        const char *caption;
        bool editable;
    } rows[] = {{&GatewayPanel::m_cboCOMPort, "cboCOMPort", "COM Port", false},
                {&GatewayPanel::m_cboEnableMode, "cboEnableMode", "Mode", false},
                {&GatewayPanel::m_cboBaudrate, "cboBaudrate", "Baudrate", true},
                {&GatewayPanel::m_cboDataBit, "cboDataBit", "Data Bit", true},
                {&GatewayPanel::m_cboParity, "cboParity", "Parity", false},
                {&GatewayPanel::m_cboStopBit, "cboStopBit", "Stop Bit", true}};
    // Rows are 420 twips apart from top 300, with each label 30 lower to line up its text. After
    // six rows the Time Out row sits at 300 + 6 × 420 = 2820, the same top as the Set button.
    int top = 300;
    for (const auto &row : rows) {
        label(frame, QString(), QLatin1String(row.caption), 150, top + 30, 1300);
        this->*row.member = combo(frame, QLatin1String(row.name), row.editable, 1500, top);
        top += 420;
    }
    label(frame, QString(), QStringLiteral("Time Out"), 150, top + 30, 1300);
    m_txtTimeOut = textBox(frame, QStringLiteral("txtTimeOut"), 1500, top, 1200);
    m_upDownTimeOut = upDown(m_txtTimeOut, QStringLiteral("UpDownTimeOut"), 0, 32767);
    m_cmdSetCOMPortSetting = button(frame, QStringLiteral("cmdSetCOMPortSetting"),
                                    QStringLiteral("Set"), 3150, 2820);

    // A port choice is only reported by signal here; the boxes are filled by cboCOMPort_Click. A
    // mode choice updates the timeout controls at once.
    connect(m_cboCOMPort, &QComboBox::currentIndexChanged, this, &GatewayPanel::comPortChosen);
    connect(m_cboEnableMode, &QComboBox::currentIndexChanged, this,
            &GatewayPanel::cboEnableMode_Click);
}

void GatewayPanel::buildModeLines()
{
    // Line i is placed at top 2760 + i × 270 and starts hidden until showModeLabels sets its text
    // and visibility.
    for (int i = 0; i < kModeLines; ++i) {
        QLabel *line = label(this, QStringLiteral("lbEnableMode_%1").arg(i + 1), QString(), 5000,
                             2760 + i * 270, 4400);
        // One line each, touching but not covering the next.
        placeTwips(line, 5000, 2760 + i * 270, 4400, 270);
        line->hide();
        m_lbEnableMode[size_t(i)] = line;
    }
}

QLabel *GatewayPanel::lbEnableMode(int port) const
{
    // Ports count from 1, so port 1 maps to entry 0; port 0 or anything above kModeLines gives
    // null.
    return port >= 1 && port <= kModeLines ? m_lbEnableMode[size_t(port - 1)] : nullptr;
}

void GatewayPanel::buildSystemSettings()
{
    auto *frame = named<QGroupBox>(this, QStringLiteral("fme4988ESystemSetting"));
    frame->setTitle(QStringLiteral("System Settings"));
    placeTwips(frame, 9450, 2700, 3000, 2280);
    label(frame, QString(), QStringLiteral("NetID"), 120, 330, 1300);
    m_txtInternalID = textBox(frame, QStringLiteral("txtInternalID"), 1450, 300, 750);
    m_upDownInternalID = upDown(m_txtInternalID, QStringLiteral("UpDownInternalID"), 0, 255);
    label(frame, QString(), QStringLiteral("Stations/COM"), 120, 750, 1300);
    m_txtStationPerCOMPort = textBox(frame, QStringLiteral("txtStationPerCOMPort"), 1450, 720, 750);
    m_upDownStationPerCOMPort =
        upDown(m_txtStationPerCOMPort, QStringLiteral("UpDownStationPerCOMPort"), 0, 255);
    m_cmdSetSystemSetting = button(frame, QStringLiteral("cmdSetSystemSetting"),
                                   QStringLiteral("Set"), 120, 1170, 1300);
    m_cmdRestoreSetting = button(frame, QStringLiteral("cmdRestoreSetting"),
                                 QStringLiteral("Restore"), 1560, 1170, 1300);
    label(frame, QString(), QStringLiteral("Alias"), 120, 1740, 700);
    m_txtAlias = textBox(frame, QStringLiteral("txtAlias"), 800, 1710, 1400);
    m_cmdSetAlias = button(frame, QStringLiteral("cmdSetAlias"), QStringLiteral("Set"), 2250, 1680,
                           650);
    // Unlike the other buttons this one is usable at once, since setting the alias needs nothing
    // read first.
    m_cmdSetAlias->setEnabled(true);
}

void GatewayPanel::buildModbusRtuSettings()
{
    auto *frame = named<QGroupBox>(this, QStringLiteral("fmeModbusRTUSetting"));
    frame->setTitle(QStringLiteral("Modbus/RTU Settings"));
    placeTwips(frame, 6300, 5040, 6000, 2580);
    const struct
    {
        const char *label;
        const char *caption;
    } rows[] = {{"labUplinkport", "Uplink Port"}, {"labBaudrate", "Baudrate"},
                {"labDatabit", "Data Bit"},       {"labParity", "Parity"},
                {"labStopbit", "Stop Bit"}};
    int top = 300;
    for (const auto &row : rows) {
        label(frame, QLatin1String(row.label), QLatin1String(row.caption), 150, top + 30, 1500);
        // These combos are unnamed, never stored and never filled, so they only take their place
        // in the layout.
        placeTwips(new QComboBox(frame), 1800, top, 2400, 330);
        top += 390;
    }
    // The controller has no command that writes the uplink settings, so there is nothing for a
    // Set to do: the button is kept for its language text but not shown.
    button(frame, QStringLiteral("cmdSetUplinkSetting"), QStringLiteral("Set"), 4500, 2130)->hide();
}

// Returns the view's error text. When the view offers no modes, every box is left as it was.
QString GatewayPanel::cboCOMPort_Click(const state::ControllerState &s, bool serial)
{
    // The serial controller's ports offer no Ethernet mode.
    const config::ComPortView view = config::comPortView(s, serial, m_cboCOMPort->currentText());
    if (view.modes.isEmpty())
        return view.error;

    // The blocker lasts until the function returns, so neither the refill nor the setCurrentIndex
    // below triggers cboEnableMode_Click; it is called once, explicitly, at the end.
    const QSignalBlocker quietMode(m_cboEnableMode);
    m_cboEnableMode->clear();
    m_cboEnableMode->addItems(view.modes);
    m_txtTimeOut->setText(view.timeoutText);
    m_cboBaudrate->clear();
    m_cboBaudrate->addItems(view.baudRates);
    // addItems leaves the first item selected, so the stored text is then written over it; the
    // same applies to data bits and stop bits.
    m_cboBaudrate->setEditText(view.baudRateText);
    m_cboParity->clear();
    m_cboParity->addItems(view.parities);
    m_cboDataBit->clear();
    m_cboDataBit->addItems(view.dataBits);
    m_cboDataBit->setEditText(view.dataBitsText);
    m_cboStopBit->clear();
    m_cboStopBit->addItems(view.stopBits);
    m_cboStopBit->setEditText(view.stopBitsText);
    // The index is applied when it is a real index, or when the settings are unknown, in which
    // case -1 clears the selection. A known setting with index -1 keeps the first item.
    if (view.parityIndex >= 0 || !view.known)
        m_cboParity->setCurrentIndex(view.parityIndex);
    // findText gives -1 when the mode text is not in the list, which leaves no mode selected.
    m_cboEnableMode->setCurrentIndex(m_cboEnableMode->findText(view.modeText));
    cboEnableMode_Click();
    return view.error;
}

void GatewayPanel::cboEnableMode_Click()
{
    // Whether the timeout can be edited depends on both the mode's text and its index, as config
    // decides.
    const bool offered =
        config::timeoutBoxEnabled(m_cboEnableMode->currentText(), m_cboEnableMode->currentIndex());
    m_txtTimeOut->setEnabled(offered);
    m_upDownTimeOut->setEnabled(offered);
}

QString GatewayPanel::showComPortList(const QStringList &items, int selected,
                                      const state::ControllerState &s, bool serial)
{
    {
        // The braces end the blocker before cboCOMPort_Click runs, and they keep the refill from
        // emitting comPortChosen.
        const QSignalBlocker quiet(m_cboCOMPort);
        m_cboCOMPort->clear();
        m_cboCOMPort->addItems(items);
        m_cboCOMPort->setCurrentIndex(selected);
    }
    // With no selection the boxes are left alone and the error text is empty.
    return selected >= 0 ? cboCOMPort_Click(s, serial) : QString();
}

void GatewayPanel::showModeLabels(const QList<app::ModeLabel> &labels)
{
    for (const app::ModeLabel &line : labels) {
        // Entries for ports outside the line range are skipped.
        if (QLabel *l = lbEnableMode(line.port)) {
            l->setText(line.caption);
            l->setVisible(line.visible);
        }
    }
}

void GatewayPanel::showSystemPanel(const state::Known<state::Integer> &netId, bool netIdEditable,
                                   const state::Known<state::Integer> &stationsPerPort)
{
    const auto number = [](state::Integer value) { return QString::number(value); };
    showKnown(m_txtInternalID, netId.map(number));
    // The NetID spinner follows the box's enabled state; the stations box is not enabled or
    // disabled here.
    m_txtInternalID->setEnabled(netIdEditable);
    m_upDownInternalID->setEnabled(netIdEditable);
    showKnown(m_txtStationPerCOMPort, stationsPerPort.map(number));
}

// Everything is returned as raw text, except parity, which is returned as an index (-1 when
// nothing is selected).
link_ethernet::ComPortPanel GatewayPanel::comPortPanel() const
{
    link_ethernet::ComPortPanel panel;
    panel.portText = m_cboCOMPort->currentText();
    panel.baudRateText = m_cboBaudrate->currentText();
    panel.dataBitsText = m_cboDataBit->currentText();
    panel.stopBitsText = m_cboStopBit->currentText();
    panel.parityIndex = m_cboParity->currentIndex();
    panel.modeText = m_cboEnableMode->currentText();
    panel.timeoutText = m_txtTimeOut->text();
    return panel;
}

void GatewayPanel::showPortDefaults(int port)
{
    // Port 3, for example, gives "COM3". It is selected if already listed, otherwise appended and
    // selected, without emitting comPortChosen.
    const QString text = QStringLiteral("COM") + QString::number(port);
    {
        // Only the boxes change here; the stored settings of the port are not shown.
        const QSignalBlocker quiet(m_cboCOMPort);
        const int index = m_cboCOMPort->findText(text);
        if (index >= 0) {
            m_cboCOMPort->setCurrentIndex(index);
        } else {
            m_cboCOMPort->addItem(text);
            m_cboCOMPort->setCurrentIndex(m_cboCOMPort->count() - 1);
        }
    }
    m_cboBaudrate->setEditText(QStringLiteral("9600"));
    m_cboDataBit->setEditText(QStringLiteral("8"));
    // Parity goes to the first item if there is one; the mode goes to the second item only if
    // there are at least two.
    m_cboParity->setCurrentIndex(m_cboParity->count() > 0 ? 0 : -1);
    m_cboStopBit->setEditText(QStringLiteral("1"));
    // This change is not blocked, so if the index moves, cboEnableMode_Click runs and updates the
    // timeout controls.
    m_cboEnableMode->setCurrentIndex(m_cboEnableMode->count() > 1 ? 1 : -1);
    // The timeout text is set after the mode, so the box shows 200 whether or not the mode just
    // enabled it.
    m_txtTimeOut->setText(QStringLiteral("200"));
}

} // namespace rigwell::gui
