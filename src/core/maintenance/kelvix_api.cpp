#include "core/maintenance/kelvix_api.h"

#include "core/app/core_context.h"

#include <QSerialPort>
#include <QUdpSocket>

namespace rigwell::maintenance {

QString osDateText(const QDate &date)
{
    return date.toString(QStringLiteral("MM/dd/yyyy"));
}

QString osTimeText(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

KelvixAPI::KelvixAPI(CoreContext &core, quint16 localPort, quint16 remotePort)
    : m_core(core), m_localPort(localPort), m_remotePort(remotePort)
{
}

KelvixAPI::~KelvixAPI() = default;

void KelvixAPI::Init(QSerialPort &port) { m_serial = &port; }
void KelvixAPI::Init_UDP(QUdpSocket &socket) { m_udp = &socket; }
void KelvixAPI::setCommPort(const QString &portName)
{
    if (m_serial)
        m_serial->setPortName(portName);
}
QString KelvixAPI::CommPort() const { return m_serial ? m_serial->portName() : QString(); }
bool KelvixAPI::OpenCOM() { return false; }
void KelvixAPI::CloseCOM() {}
bool KelvixAPI::Connect(const QString &) { return false; }
void KelvixAPI::DisConnect() {}
QString KelvixAPI::SendCommand(const QString &) { return {}; }
bool KelvixAPI::SetDate(const QString &) { return false; }
bool KelvixAPI::SetTime(const QString &) { return false; }
bool KelvixAPI::SetIP(const QString &) { return false; }
bool KelvixAPI::SetMask(const QString &) { return false; }
bool KelvixAPI::SetGateway(const QString &) { return false; }
bool KelvixAPI::SetIP2(const QString &) { return false; }
bool KelvixAPI::SetMask2(const QString &) { return false; }
bool KelvixAPI::SetGateway2(const QString &) { return false; }
bool KelvixAPI::SetDiskSize(qint16, qint16) { return false; }
bool KelvixAPI::SetReserved(qint16) { return false; }
bool KelvixAPI::EraseDisk() { return false; }
bool KelvixAPI::EraseDiskB() { return false; }
bool KelvixAPI::Reset() { return false; }
QString KelvixAPI::GetIP() { return QStringLiteral("0.0.0.0"); }
QString KelvixAPI::GetMask() { return QStringLiteral("0.0.0.0"); }
QString KelvixAPI::GetGateway() { return QStringLiteral("0.0.0.0"); }
QString KelvixAPI::GetIP2() { return {}; }
QString KelvixAPI::GetMask2() { return {}; }
QString KelvixAPI::GetGateway2() { return {}; }
QDate KelvixAPI::GetDate() { return QDate(1000, 1, 1); }
QTime KelvixAPI::GetTime() { return QTime(0, 0, 0); }
std::array<qint16, 3> KelvixAPI::GetDiskSize() { return {0, 0, 0}; }
std::optional<QList<DiskFileInfo>> KelvixAPI::GetFileList()
{
    DiskFileInfo none;
    none.Name = QStringLiteral("No file in list");
    return QList<DiskFileInfo>{none};
}
std::optional<DiskFileInfo> KelvixAPI::GetFreeSpace() { return DiskFileInfo{}; }
QString KelvixAPI::DataArr() { return {}; }
bool KelvixAPI::sendSetting(const QString &) { return false; }
bool KelvixAPI::promptTest() { return false; }
QString KelvixAPI::sendSerial(const QByteArray &) { return {}; }
QString KelvixAPI::sendUdp(const QByteArray &) { return {}; }
bool KelvixAPI::isFromController(const QHostAddress &, quint16) const { return false; }

} // namespace rigwell::maintenance
