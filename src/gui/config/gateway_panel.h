#pragma once

#include <QFrame>

class QLabel;

namespace rigwell::gui {

// The gateway controller's panel `fme4988E` (also the slot controller's COM-port page): the
// pictures of the PC linked through the controller (Image1 with the gateway, Image2 with a slot
// controller), the COM-port panel, the system settings and the serial uplink settings. The
// panels' contents and behaviour come with the COM-port and system settings work; for now they
// hold the controls that show texts.
class GatewayPanel : public QFrame
{
    Q_OBJECT
public:
    explicit GatewayPanel(QWidget *parent = nullptr);

    QLabel *Image1() const { return m_image1; }
    QLabel *Image2() const { return m_image2; }

private:
    void buildComPortPanel();
    void buildSystemSettings();
    void buildModbusRtuSettings();

    QLabel *m_image1 = nullptr;
    QLabel *m_image2 = nullptr;
};

} // namespace rigwell::gui
