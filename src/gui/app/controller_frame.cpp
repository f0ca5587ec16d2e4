#include "gui/app/controller_frame.h"

#include "core/app/controller_events.h"

#include "gui/widgets/front_only.h"
#include "gui/widgets/named_widget.h"
#include "gui/widgets/twips.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace rigwell::gui {

ControllerFrame::ControllerFrame(QWidget *parent) : QGroupBox(QStringLiteral("Controller"), parent)
{
    setObjectName(QStringLiteral("fmeController"));
    setAutoFillBackground(true);

    m_txtIP = named<QLineEdit>(this, QStringLiteral("txtIP"));
    placeTwips(m_txtIP, 150, 330, 2700, 345);
    m_cmbCOMPort = named<QComboBox>(this, QStringLiteral("cmbCOMPort"));
    placeTwips(m_cmbCOMPort, 150, 330, 2700, 345);
    m_cmbCOMPort->hide();

    m_txtCommunicationMode = named<QLineEdit>(this, QStringLiteral("txtCommunicationMode"));
    m_txtCommunicationMode->setReadOnly(true);
    m_txtCommunicationMode->setText(QStringLiteral("Communication Mode"));
    placeTwips(m_txtCommunicationMode, 150, 765, 2700, 345);

    m_cmdConnect = named<QPushButton>(this, QStringLiteral("cmdConnect"));
    m_cmdConnect->setText(QStringLiteral("Connect"));
    placeTwips(m_cmdConnect, 3000, 300, 1500, 405);
    m_cmdDisconnect = named<QPushButton>(this, QStringLiteral("cmdDisconnect"));
    m_cmdDisconnect->setText(QStringLiteral("Disconnect"));
    m_cmdDisconnect->setEnabled(false);
    placeTwips(m_cmdDisconnect, 3000, 735, 1500, 405);

    m_txtModbusLibVersion = named<QLineEdit>(this, QStringLiteral("txtModbusLibVersion"));
    m_txtModbusLibVersion->setReadOnly(true);
    m_txtModbusLibVersion->setEnabled(false);
    // As wide as the address box: the Set Alias button stands to its right on line.
    placeTwips(m_txtModbusLibVersion, 150, 1200, 2700, 345);

    m_fme3500E = named<QFrame>(this, QStringLiteral("fmeController_3500E"));
    m_fme4988E = named<QFrame>(this, QStringLiteral("fmeController_4988E"));
    // The kind's part, brought to the front by the controller set-up, is the one shown.
    auto *kindParts = new FrontOnly(this);
    for (QFrame *f : {m_fme3500E, m_fme4988E}) {
        f->setAutoFillBackground(true);
        placeTwips(f, 90, 1650, 4470, 2370);
        kindParts->add(f);
    }

    // The slot controller's refresh command and its hint; shown by the read-out when the
    // controller's I/O configuration is not frozen.
    m_cmdRefresh_3500E = named<QPushButton>(m_fme3500E, QStringLiteral("cmdRefresh_3500E"));
    m_cmdRefresh_3500E->setText(QStringLiteral("Refresh"));
    placeTwips(m_cmdRefresh_3500E, 60, 1530, 1260, 375);
    m_cmdRefresh_3500E->hide();
    m_lbRefresh_3500E = named<QLabel>(m_fme3500E, QStringLiteral("lbRefresh_3500E"));
    m_lbRefresh_3500E->setWordWrap(true);
    placeTwips(m_lbRefresh_3500E, 1410, 1530, 3000, 420);
    m_lbRefresh_3500E->hide();
    // The identity check below it: which module the controller detects in each slot. The COM
    // link stands to its right (EthernetLinkView), so neither covers the other.
    m_cmdMoreInfo_IO_Match_3500E = named<QPushButton>(m_fme3500E, QStringLiteral("cmdMoreInfo_IO_Match_3500E"));
    m_cmdMoreInfo_IO_Match_3500E->setText(QStringLiteral("More Info"));
    placeTwips(m_cmdMoreInfo_IO_Match_3500E, 60, 1965, 1260, 375);
    m_cmdMoreInfo_IO_Match_3500E->hide();
}

void ControllerFrame::connectEvents(app::ControllerEvents &events)
{
    connect(&events, &app::ControllerEvents::controllerCaptionShown, this, &ControllerFrame::showCaption);
    connect(&events, &app::ControllerEvents::communicationModeShown, this,
            [this](const QString &, const QString &text, const QString &toolTip) {
                showCommunicationMode(text, toolTip);
            });
    connect(&events, &app::ControllerEvents::freezeStateShown, this,
            &ControllerFrame::showFreezeState);
}

void ControllerFrame::showCommunicationMode(const QString &text, const QString &toolTip)
{
    if (!text.isEmpty())
        m_txtCommunicationMode->setText(text);
    m_txtCommunicationMode->setToolTip(toolTip);
}

void ControllerFrame::showCaption(const QString &caption)
{
    m_caption = caption;
    fitCaption();
}

void ControllerFrame::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    if (!m_caption.isNull())
        fitCaption();
}

void ControllerFrame::fitCaption()
{
    // The title starts a little way in from the frame's corner and must end before the other one.
    const int room = width() - 16;
    const QFontMetrics metrics(font());
    const bool cut = metrics.horizontalAdvance(m_caption) > room;
    setTitle(cut ? metrics.elidedText(m_caption, Qt::ElideRight, room) : m_caption);
    setToolTip(cut ? m_caption : QString());
}

void ControllerFrame::showFreezeState(bool frozen)
{
    m_cmdRefresh_3500E->setVisible(!frozen);
    m_lbRefresh_3500E->setVisible(!frozen);
    m_cmdMoreInfo_IO_Match_3500E->setVisible(!frozen);
}

} // namespace rigwell::gui
