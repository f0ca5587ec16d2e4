#include "gui/config/gateway_panel.h"

#include "gui/app/named_widget.h"
#include "gui/app/twips.h"
#include "gui/resources/resources.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace rigwell::gui {

namespace {
QLabel *label(QWidget *parent, const QString &name, const QString &text, int left, int top,
              int width)
{
    auto *l = named<QLabel>(parent, name);
    l->setText(text);
    placeTwips(l, left, top, width, 285);
    return l;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text, int left, int top)
{
    auto *b = named<QPushButton>(parent, name);
    b->setText(text);
    b->setEnabled(false);
    placeTwips(b, left, top, 1200, 405);
    return b;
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
        const char *combo;
        const char *caption;
    } rows[] = {{"cboCOMPort", "COM Port"},   {"cboEnableMode", "Mode"},
                {"cboBaudrate", "Baudrate"},  {"cboDataBit", "Data Bit"},
                {"cboParity", "Parity"},      {"cboStopBit", "Stop Bit"}};
    int top = 300;
    for (const auto &row : rows) {
        label(frame, QString(), QLatin1String(row.caption), 150, top + 30, 1300);
        placeTwips(named<QComboBox>(frame, QLatin1String(row.combo)), 1500, top, 2700, 330);
        top += 420;
    }
    label(frame, QString(), QStringLiteral("Time Out"), 150, top + 30, 1300);
    placeTwips(named<QLineEdit>(frame, QStringLiteral("txtTimeOut")), 1500, top, 1200, 330);
    button(frame, QStringLiteral("cmdSetCOMPortSetting"), QStringLiteral("Set"), 4440, 2820);
}

void GatewayPanel::buildSystemSettings()
{
    auto *frame = named<QGroupBox>(this, QStringLiteral("fme4988ESystemSetting"));
    frame->setTitle(QStringLiteral("System Settings"));
    placeTwips(frame, 6300, 2850, 6000, 1380);
    label(frame, QString(), QStringLiteral("NetID"), 150, 330, 1300);
    placeTwips(named<QLineEdit>(frame, QStringLiteral("txtInternalID")), 1500, 300, 900, 330);
    label(frame, QString(), QStringLiteral("Stations/COM"), 150, 780, 1300);
    placeTwips(named<QLineEdit>(frame, QStringLiteral("txtStationPerCOMPort")), 1500, 750, 900,
               330);
    button(frame, QStringLiteral("cmdSetSystemSetting"), QStringLiteral("Set"), 3150, 300);
    button(frame, QStringLiteral("cmdRestoreSetting"), QStringLiteral("Restore"), 4500, 300);
}

void GatewayPanel::buildModbusRtuSettings()
{
    auto *frame = named<QGroupBox>(this, QStringLiteral("fmeModbusRTUSetting"));
    frame->setTitle(QStringLiteral("Modbus/RTU Settings"));
    placeTwips(frame, 6300, 4380, 6000, 3240);
    const struct
    {
        const char *label;
        const char *caption;
    } rows[] = {{"labUplinkport", "Uplink Port"}, {"labBaudrate", "Baudrate"},
                {"labDatabit", "Data Bit"},       {"labParity", "Parity"},
                {"labStopbit", "Stop Bit"}};
    int top = 330;
    for (const auto &row : rows) {
        label(frame, QLatin1String(row.label), QLatin1String(row.caption), 150, top + 30, 1500);
        placeTwips(new QComboBox(frame), 1800, top, 2400, 330);
        top += 450;
    }
    button(frame, QStringLiteral("cmdSetUplinkSetting"), QStringLiteral("Set"), 4500, 2610);
}

} // namespace rigwell::gui
