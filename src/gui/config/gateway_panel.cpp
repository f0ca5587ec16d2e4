#include "gui/config/gateway_panel.h"

#include "core/link_ethernet/settings_frames.h"
#include "core/state/controller_state.h"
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

const QString kPortlane = QStringLiteral("Portlane (Virtual COM)");
const QString kTcpGateway = QStringLiteral("Modbus TCP-to-RTU Gateway");
const QString kRtuGateway = QStringLiteral("Modbus RTU-to-RTU Gateway");
// The mode list's positions whose time-out matters on either list.
constexpr int kGatewayPositions[] = {1, 6};

QLabel *label(QWidget *parent, const QString &name, const QString &text, int left, int top,
              int width)
{
    auto *l = named<QLabel>(parent, name);
    l->setText(text);
    placeTwips(l, left, top, width, 285);
    return l;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text, int left, int top,
                    int width = 1200)
{
    auto *b = named<QPushButton>(parent, name);
    b->setText(text);
    b->setEnabled(false);
    placeTwips(b, left, top, width, 405);
    return b;
}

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
    auto *spin = named<QSpinBox>(box->parentWidget(), name);
    spin->setRange(low, high);
    const QRect place = box->geometry();
    spin->setGeometry(place.right() + 1, place.y(), 18, place.height());
    QObject::connect(spin, &QSpinBox::valueChanged, box,
                     [box](int value) { box->setText(QString::number(value)); });
    QObject::connect(box, &QLineEdit::textChanged, spin, [spin](const QString &text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (ok && value >= spin->minimum() && value <= spin->maximum() && value != spin->value()) {
            const QSignalBlocker quiet(spin);
            spin->setValue(value);
        }
    });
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
    for (QLabel *image : {m_image1, m_image2})
        placeTwips(image, 5700, 150, 6000, 2550);
    m_image2->hide();

    buildComPortPanel();
    buildModeLines();
    buildSystemSettings();
    buildModbusRtuSettings();
}

void GatewayPanel::buildComPortPanel()
{
    auto *frame = named<QGroupBox>(this, QStringLiteral("fmeCOMPortSetting"));
    frame->setTitle(QStringLiteral("COM Port Settings"));
    placeTwips(frame, 270, 4260, 5850, 3360);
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
                                    QStringLiteral("Set"), 4440, 2820);

    connect(m_cboCOMPort, &QComboBox::currentIndexChanged, this, &GatewayPanel::comPortChosen);
    connect(m_cboEnableMode, &QComboBox::currentIndexChanged, this,
            &GatewayPanel::cboEnableMode_Click);
}

void GatewayPanel::buildModeLines()
{
    for (int i = 0; i < kModeLines; ++i) {
        QLabel *line = label(this, QStringLiteral("lbEnableMode_%1").arg(i + 1), QString(), 5000,
                             2760 + i * 270, 4400);
        line->hide();
        m_lbEnableMode[size_t(i)] = line;
    }
}

QLabel *GatewayPanel::lbEnableMode(int port) const
{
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
        placeTwips(new QComboBox(frame), 1800, top, 2400, 330);
        top += 390;
    }
    button(frame, QStringLiteral("cmdSetUplinkSetting"), QStringLiteral("Set"), 4500, 2130);
}

QString GatewayPanel::cboCOMPort_Click(const state::ControllerState &s)
{
    bool ok = false;
    const int port = m_cboCOMPort->currentText().right(1).toInt(&ok);
    if (!ok || port < 1 || port > link_ethernet::kMaxComPorts)
        return QStringLiteral("Error: List COM Port properties. Err=Invalid port \"%1\"")
            .arg(m_cboCOMPort->currentText());
    const auto p = size_t(port);

    const QSignalBlocker quietMode(m_cboEnableMode);
    m_cboEnableMode->clear();
    const bool serial = s.MBRTUMode;
    if (!serial)
        m_cboEnableMode->addItems({kPortlane, kTcpGateway});
    m_cboEnableMode->addItems({QStringLiteral("Programming"), QStringLiteral("Modbus/RTU Slave"),
                               QStringLiteral("Modbus/ASCII Slave"), QStringLiteral("Debug")});
    if (!serial && s.SettingsLibVersionNum >= state::version::kSettingsRtuGatewayMode)
        m_cboEnableMode->addItem(kRtuGateway);

    m_txtTimeOut->setText(QString::number(s.COMTimeout[p]));
    m_cboBaudrate->clear();
    m_cboBaudrate->addItems({"115200", "57600", "38400", "19200", "9600", "4800", "2400", "1200"});
    m_cboBaudrate->setEditText(QString::number(s.COMBaudrate[p]));

    m_cboParity->clear();
    m_cboDataBit->clear();
    m_cboStopBit->clear();
    m_cboParity->addItems({QStringLiteral("None"), QStringLiteral("Even"), QStringLiteral("Odd")});
    m_cboStopBit->addItems({QStringLiteral("1"), QStringLiteral("2")});
    if (port > 2) {
        m_cboParity->addItems({QStringLiteral("Mark"), QStringLiteral("Space")});
        m_cboDataBit->addItems({QStringLiteral("5"), QStringLiteral("6")});
    }
    m_cboDataBit->addItems({QStringLiteral("7"), QStringLiteral("8")});
    m_cboDataBit->setEditText(QString::number(s.COMDataBit[p]));
    m_cboStopBit->setEditText(QString::number(s.COMStopBit[p]));

    QString error;
    const int parity = s.COMParity[p];
    if (parity >= 0 && parity < m_cboParity->count())
        m_cboParity->setCurrentIndex(parity);
    else
        error = QStringLiteral("Error: List COM Port properties. Err=Invalid parity code %1")
                    .arg(parity);

    const int mode = s.COMEnableMode[p];
    const QString modeText = mode == 5 ? kPortlane : link_ethernet::portModeText(mode);
    m_cboEnableMode->setCurrentIndex(
        m_cboEnableMode->findText(modeText.isEmpty() ? kPortlane : modeText));
    cboEnableMode_Click();
    return error;
}

void GatewayPanel::cboEnableMode_Click()
{
    const QString text = m_cboEnableMode->currentText();
    const int position = m_cboEnableMode->currentIndex();
    bool gateway = text == kTcpGateway || text == kRtuGateway;
    for (int p : kGatewayPositions)
        gateway = gateway || position == p;
    m_txtTimeOut->setEnabled(gateway);
    m_upDownTimeOut->setEnabled(gateway);
}

QString GatewayPanel::showComPortList(const QStringList &items, int selected,
                                      const state::ControllerState &s)
{
    {
        const QSignalBlocker quiet(m_cboCOMPort);
        m_cboCOMPort->clear();
        m_cboCOMPort->addItems(items);
        m_cboCOMPort->setCurrentIndex(selected);
    }
    return selected >= 0 ? cboCOMPort_Click(s) : QString();
}

void GatewayPanel::showModeLabels(const QList<link_ethernet::ModeLabel> &labels)
{
    for (const link_ethernet::ModeLabel &line : labels) {
        if (QLabel *l = lbEnableMode(line.port)) {
            l->setText(line.caption);
            l->setVisible(line.visible);
        }
    }
}

void GatewayPanel::showSystemPanel(int netId, bool netIdEditable, int stationsPerPort)
{
    m_txtInternalID->setText(QString::number(netId));
    m_txtInternalID->setEnabled(netIdEditable);
    m_upDownInternalID->setEnabled(netIdEditable);
    m_txtStationPerCOMPort->setText(QString::number(stationsPerPort));
}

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
    m_cboParity->setCurrentIndex(m_cboParity->count() > 0 ? 0 : -1);
    m_cboStopBit->setEditText(QStringLiteral("1"));
    m_cboEnableMode->setCurrentIndex(m_cboEnableMode->count() > 1 ? 1 : -1);
    m_txtTimeOut->setText(QStringLiteral("200"));
}

} // namespace rigwell::gui
