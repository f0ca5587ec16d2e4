// fake-controller: the controller's side of the Modbus links, the console, the settings frames and
// the alias service, for tests and for use by hand.

#include "fake_controller/fake_alias_responder.h"
#include "fake_controller/fake_console_server.h"
#include "fake_controller/fake_console_state.h"
#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_mailbox.h"
#include "fake_controller/fake_modbus_serial_server.h"
#include "fake_controller/fake_modbus_tcp_server.h"
#include "fake_controller/fake_os_broadcast.h"
#include "fake_controller/fake_os_server.h"
#include "fake_controller/fake_os_state.h"
#include "fake_controller/fake_settings_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

using namespace rigwell::fake;

namespace {

// Reports a command-line or start-up error on stderr and gives exit status 2, which main returns
// at once, before the ready line is printed.
int fail(const QString &message)
{
    std::fprintf(stderr, "fake-controller: %s\n", qPrintable(message));
    return 2;
}

// "hr:316=1,co:5=1": area di, co, ir or hr, a 0-based address and a value (decimal or 0x hex).
bool applySettings(FakeControllerState &state, const QString &list, QString &error)
{
    // Empty items between commas are skipped, so a trailing comma is accepted. Each item is
    // applied as soon as it parses, so a bad later item still leaves the earlier ones set in the
    // state.
    for (const QString &item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        bool addressOk = false;
        bool valueOk = false;
        // An item with no colon, or with '=' before ':', gets no address and fails the check
        // below. For "hr:316=1", colon is 2 and equals is 6, so mid(3, 3) reads "316".
        const int address = colon < 0 || equals < colon
                                ? -1
                                : item.mid(colon + 1, equals - colon - 1).toInt(&addressOk);
        // Base 0 follows the C convention: "0x1F" reads as hex, a leading 0 as octal, other digits
        // as decimal. A missing '=' leaves valueOk false, so the item is refused.
        const uint value = equals < 0 ? 0 : item.mid(equals + 1).toUInt(&valueOk, 0);
        const QString area = item.left(colon);
        // The numbers are checked before the area, so an item bad in both reports the number.
        // Addresses and values are bounded to 16 bits.
        if (!addressOk || address < 0 || address > 65535 || !valueOk || value > 0xFFFF) {
            error = QStringLiteral("bad --set item \"%1\" (want AREA:ADDRESS=VALUE)").arg(item);
            return false;
        }
        // Discrete inputs and coils take any nonzero value as on, so "co:5=0x10" sets coil 5.
        if (area == QLatin1String("di"))
            state.setDiscreteInput(address, value != 0);
        else if (area == QLatin1String("co"))
            state.setCoil(address, value != 0);
        else if (area == QLatin1String("ir"))
            state.setInputRegister(address, quint16(value));
        else if (area == QLatin1String("hr"))
            state.setHoldingRegister(address, quint16(value));
        else {
            error = QStringLiteral("bad area \"%1\" in --set (want di, co, ir or hr)").arg(area);
            return false;
        }
    }
    return true;
}

// Commands read from standard input while the fake runs, one a line:
//   online SLOT 0|1    the slot's on-line bit (0-based slot), as when a module drops out
// Each is answered on standard output with "ok" and the command, or "error" and the reason.
class StdinCommands
{
public:
    // The notifier watches descriptor 0 for readability. read() then runs from the event loop, so
    // stdin commands are handled between the requests the servers answer.
    explicit StdinCommands(FakeControllerState &state)
        : m_state(state), m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { read(); });
    }

private:
    void read()
    {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A return of 0 is end of file, and a negative one is treated the same. With the notifier
        // disabled, stdin is not read again for the rest of the run.
        if (n <= 0) { // end of input: nothing more will come
            m_notifier.setEnabled(false);
            return;
        }
        // Input may come in pieces or several lines at once. Bytes collect here until a newline,
        // and a partial last line waits for the next read.
        m_pending.append(buffer, qsizetype(n));
        qsizetype end = 0;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            // trimmed() also drops a carriage return before the newline, so CRLF input parses the
            // same as LF.
            const QString line = QString::fromLatin1(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            if (!line.isEmpty())
                std::printf("%s\n", qPrintable(run(line)));
        }
        // Flushed once after all complete lines, so a reader on a pipe gets the answers without
        // waiting for stdout's buffer to fill.
        std::fflush(stdout);
    }
    QString run(const QString &line)
    {
        // Runs of spaces collapse. words.value() gives an empty string past the end, so a short
        // line fails the slot parse or the bit check instead of indexing out of range.
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool slotOk = false;
        const int slot = words.value(1).toInt(&slotOk);
        const QString bit = words.value(2);
        if (words.size() != 3 || words[0] != QLatin1String("online") || !slotOk
            || (bit != QLatin1String("0") && bit != QLatin1String("1")))
            return QStringLiteral("error unknown command \"%1\" (want: online SLOT 0|1)").arg(line);
        // The bound comes from the state's current slot count, so the valid slots depend on
        // --slots.
        if (slot < 0 || slot >= m_state.slotCount())
            return QStringLiteral("error no slot %1 (the controller has %2)").arg(slot).arg(m_state.slotCount());
        // Changes the shared state directly. The answer repeats the line as trimmed, e.g. "ok
        // online 2 0".
        m_state.setOnline(slot, bit == QLatin1String("1"));
        return QStringLiteral("ok ") + line;
    }

    FakeControllerState &m_state;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

// Label for the link in verbose request lines; "?" for any value other than the three listed.
const char *linkName(LinkKind link)
{
    switch (link) {
    case LinkKind::Tcp: return "tcp";
    case LinkKind::SerialRtu: return "rtu";
    case LinkKind::SerialAscii: return "ascii";
    }
    return "?";
}

} // namespace

// Start-up runs in a fixed order: parse the options, build the controller state (unit ids,
// versions, slots, initial values), then start each requested server and append its bound port or
// device to the ready line. That line is printed last, so a waiting test reads it only once
// everything listens.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fake-controller"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves the controller's Modbus map over TCP and/or a serial device, its "
                       "console, settings frames and alias service. Prints a line starting with "
                       "\"ready\" once it listens. While it runs, a line \"online SLOT 0|1\" on "
                       "standard input sets a slot's on-line bit."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("TCP address."),
                                    QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption modbusPort(QStringLiteral("modbus-port"),
                                        QStringLiteral("Modbus TCP port; 0 picks a free one."),
                                        QStringLiteral("port"));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("Serial device for Modbus RTU."),
                                    QStringLiteral("path"));
    const QCommandLineOption ascii(QStringLiteral("ascii"),
                                   QStringLiteral("Modbus ASCII on the serial device."));
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("Serial baud rate."),
                                  QStringLiteral("rate"), QStringLiteral("9600"));
    const QCommandLineOption unit(QStringLiteral("unit"),
                                  QStringLiteral("Unit ids answered (1-247), separated by commas."),
                                  QStringLiteral("ids"), QStringLiteral("1"));
    const QCommandLineOption slotsOption(QStringLiteral("slots"),
                                   QStringLiteral("Module models by slot; empty between commas "
                                                  "for an empty slot."),
                                   QStringLiteral("models"));
    const QCommandLineOption diCounters(QStringLiteral("di-counters"),
                                        QStringLiteral("Every DI counter of the modules that have "
                                                       "them enabled."));
    const QCommandLineOption set(QStringLiteral("set"),
                                 QStringLiteral("Initial values, e.g. hr:316=1,co:5=1,di:3=1,ir:0=7."),
                                 QStringLiteral("list"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Print every request to stderr."));
    const QCommandLineOption consolePort(QStringLiteral("console-port"),
                                         QStringLiteral("Console TCP port; 0 picks a free one."),
                                         QStringLiteral("port"));
    const QCommandLineOption settingsPort(QStringLiteral("settings-port"),
                                          QStringLiteral("Settings-frame TCP port, which serves "
                                                         "Modbus TCP as well; 0 picks a free one. "
                                                         "The same number as --modbus-port serves "
                                                         "both on one port."),
                                          QStringLiteral("port"));
    const QCommandLineOption aliasPort(QStringLiteral("alias-port"),
                                       QStringLiteral("Alias UDP port; 0 picks a free one."),
                                       QStringLiteral("port"));
    const QCommandLineOption name(QStringLiteral("name"),
                                  QStringLiteral("Reply of the console to \"10\"."),
                                  QStringLiteral("text"));
    const QCommandLineOption comPorts(QStringLiteral("com-ports"),
                                      QStringLiteral("Number of COM ports (0-8)."),
                                      QStringLiteral("count"), QStringLiteral("4"));
    const QCommandLineOption modbusLib(QStringLiteral("modbus-lib"),
                                       QStringLiteral("Modbus library version reported, e.g. 131 "
                                                      "for 1.3.1."),
                                       QStringLiteral("number"), QString::number(FakeVersions{}.modbusLib));
    const QCommandLineOption ioLib(QStringLiteral("io-lib"),
                                   QStringLiteral("I/O library version reported, e.g. 160 for 1.6.0."),
                                   QStringLiteral("number"), QString::number(FakeVersions{}.ioLib));
    parser.addOptions({listen, modbusPort, serial, ascii, baud, unit, slotsOption, diCounters, set, verbose,
                       consolePort, settingsPort, aliasPort, name, comPorts, modbusLib, ioLib});
    // The controller OS of a controller in initial mode (the maintenance window's peer).
    const QCommandLineOption osUdp(QStringLiteral("os-udp"),
                                   QStringLiteral("Controller OS UDP port on the --listen address; "
                                                  "0 picks a free one."),
                                   QStringLiteral("port"));
    const QCommandLineOption osSerial(QStringLiteral("os-serial"),
                                      QStringLiteral("Serial device for the controller OS."),
                                      QStringLiteral("path"));
    const QCommandLineOption osTwoDisks(QStringLiteral("os-two-disks"),
                                        QStringLiteral("The controller OS lists disks A and B."));
    const QCommandLineOption osBroadcast(QStringLiteral("os-broadcast"),
                                         QStringLiteral("The controller OS also hears commands sent "
                                                        "to this broadcast address on its UDP port "
                                                        "(shared with other fakes) and answers from "
                                                        "its own address."),
                                         QStringLiteral("address"));
    parser.addOptions({osUdp, osSerial, osTwoDisks, osBroadcast});
    // process() handles --help and unknown options itself and exits the program.
    parser.process(app);

    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
    // At least one service must be asked for. --os-two-disks, --os-broadcast, --verbose and the
    // value options only shape a service and do not count.
    if (!parser.isSet(modbusPort) && !parser.isSet(serial) && !parser.isSet(consolePort)
        && !parser.isSet(settingsPort) && !parser.isSet(aliasPort) && !parser.isSet(osUdp)
        && !parser.isSet(osSerial))
        return fail(QStringLiteral("nothing to serve: give --modbus-port, --serial, --console-port, "
                                   "--settings-port and/or --alias-port"));

    FakeControllerState state;
    bool ok = false;
    QList<quint8> unitIds;
    // Each item is trimmed and checked, and ids keep their first order without repeats, so "1,3,1"
    // gives [1, 3]. An empty item fails toInt, so "1,,2" is refused.
    for (const QString &item : parser.value(unit).split(QLatin1Char(','))) {
        const int unitId = item.trimmed().toInt(&ok);
        if (!ok || unitId < 1 || unitId > 247)
            return fail(QStringLiteral("bad --unit \"%1\" (want ids 1 to 247 separated by commas)")
                            .arg(parser.value(unit)));
        if (!unitIds.contains(quint8(unitId)))
            unitIds.append(quint8(unitId));
    }
    state.setUnitIds(unitIds);

    FakeVersions versions;
    // Writes straight into the given FakeVersions field and reuses the outer ok. The 0 to 999
    // bound keeps the number to the three digits fakeVersionText shows.
    const auto versionOf = [&](const QCommandLineOption &option, int &number) {
        number = parser.value(option).toInt(&ok);
        return ok && number >= 0 && number <= 999;
    };
    if (!versionOf(modbusLib, versions.modbusLib))
        return fail(QStringLiteral("bad --modbus-lib \"%1\" (want 0 to 999)").arg(parser.value(modbusLib)));
    if (!versionOf(ioLib, versions.ioLib))
        return fail(QStringLiteral("bad --io-lib \"%1\" (want 0 to 999)").arg(parser.value(ioLib)));
    state.setVersions(versions);

    // split keeps empty items, so "A,,B" has an empty middle slot, as the option's help says.
    const QStringList models = parser.isSet(slotsOption) ? parser.value(slotsOption).split(QLatin1Char(','))
                                                   : QStringList();
    if (!state.setSlotModels(models))
        return fail(QStringLiteral("too many slots (at most %1)").arg(FakeControllerState::kMaxSlots));
    // The counter enables are set on a copy of the slot list, which is then written back whole, so
    // they cover every slot the models produced.
    if (parser.isSet(diCounters)) {
        std::vector<FakeSlot> slotList = state.slotList();
        for (FakeSlot &slot : slotList)
            slot.diCounterEnable.fill(true);
        state.setSlots(slotList);
    }
    // An unknown model or one with no module id only draws a warning, and the fake still starts
    // with it.
    for (const QString &model : models) {
        if (!model.isEmpty() && !isKnownModel(model))
            std::fprintf(stderr, "fake-controller: model \"%s\" is not in the table; its slot has no points\n",
                         qPrintable(model));
        else if (!model.isEmpty() && !fakeModuleIdCode(model))
            std::fprintf(stderr, "fake-controller: model \"%s\" has no module id; the mailbox reports "
                                 "its slot as empty\n",
                         qPrintable(model));
    }
    QString error;
    // --set may be given several times, and its lists are applied in the order given.
    for (const QString &list : parser.values(set)) {
        if (!applySettings(state, list, error))
            return fail(error);
    }
    // Connected before any server exists, so the first request is already logged.
    if (parser.isSet(verbose)) {
        QObject::connect(&state, &FakeControllerState::requestLogged, [](const RequestLogEntry &e) {
            QStringList values;
            for (quint16 v : e.values)
                values << QString::number(v);
            std::fprintf(stderr, "%s unit=%d fn=%d address=%d quantity=%d values=[%s] exception=%d%s\n",
                         linkName(e.link), e.unit, e.function, e.address, e.quantity,
                         qPrintable(values.join(QLatin1Char(' '))), e.exception,
                         e.answered ? "" : " (no reply)");
        });
    }

    // The console state wraps the controller state, so console commands and Modbus requests work
    // on one register map. The mailbox is built over the console state.
    FakeConsoleState console(state);
    FakeMailbox mailbox(console);
    if (parser.isSet(name))
        console.nameReply = parser.value(name);
    // Bounded by kComPorts (8), the number of ports the comPorts array holds after its unused
    // index 0.
    const int portCount = parser.value(comPorts).toInt(&ok);
    if (!ok || portCount < 0 || portCount > FakeConsoleState::kComPorts)
        return fail(QStringLiteral("bad --com-ports \"%1\" (want 0 to 8)").arg(parser.value(comPorts)));
    console.comPortCount = portCount;

    // Parsed once here and used by every console-side and OS server below.
    const QHostAddress listenAddress(parser.value(listen));
    if (listenAddress.isNull())
        return fail(QStringLiteral("bad --listen address \"%1\"").arg(parser.value(listen)));
    // The value is narrowed before the range check, but anything above 65535 makes the lambda
    // return false, and each caller then fails before using the port.
    const auto portOf = [&](const QCommandLineOption &option, quint16 &port) {
        const uint value = parser.value(option).toUInt(&ok);
        port = quint16(value);
        return ok && value <= 65535;
    };
    quint16 sharedPort = 0;
    // Shared mode needs --modbus-port and --settings-port with the same text and a nonzero number.
    // Then no Modbus TCP server starts, and the settings server serves both on one port. With 0 on
    // both, two servers start, each on its own free port. The texts are compared, so "502" and
    // "0502" are not shared.
    const bool shared = parser.isSet(modbusPort) && parser.isSet(settingsPort)
                        && parser.value(modbusPort) == parser.value(settingsPort)
                        && portOf(settingsPort, sharedPort) && sharedPort != 0;

    QString ready = QStringLiteral("ready");
    FakeModbusTcpServer tcp(state);
    // Port 0 asks the system for a free port. tcp.port() gives the one actually bound, so the
    // ready line carries the real number.
    if (parser.isSet(modbusPort) && !shared) {
        const uint port = parser.value(modbusPort).toUInt(&ok);
        const QHostAddress address(parser.value(listen));
        if (!ok || port > 65535)
            return fail(QStringLiteral("bad --modbus-port \"%1\"").arg(parser.value(modbusPort)));
        if (address.isNull())
            return fail(QStringLiteral("bad --listen address \"%1\"").arg(parser.value(listen)));
        if (!tcp.listen(address, quint16(port)))
            return fail(QStringLiteral("cannot listen on %1:%2: %3")
                            .arg(address.toString()).arg(port).arg(tcp.errorString()));
        ready += QStringLiteral(" modbus-port=%1").arg(tcp.port());
    }
    FakeModbusSerialServer serialServer(state);
    if (parser.isSet(serial)) {
        const int rate = parser.value(baud).toInt(&ok);
        if (!ok || rate <= 0)
            return fail(QStringLiteral("bad --baud \"%1\"").arg(parser.value(baud)));
        // RTU unless --ascii is given. --ascii without --serial is refused in the else branch.
        const auto framing = parser.isSet(ascii) ? FakeModbusSerialServer::Framing::Ascii
                                                 : FakeModbusSerialServer::Framing::Rtu;
        if (!serialServer.open(parser.value(serial), framing, rate))
            return fail(QStringLiteral("cannot open %1: %2")
                            .arg(parser.value(serial), serialServer.errorString()));
        ready += QStringLiteral(" serial=%1").arg(parser.value(serial));
    } else if (parser.isSet(ascii)) {
        return fail(QStringLiteral("--ascii needs --serial"));
    }

    // Starts one of the console-side servers when its option is given; an error text otherwise.
    const auto start = [&](const QCommandLineOption &option, auto &server) -> QString {
        quint16 port = 0;
        const QString name = option.names().constFirst();
        if (!portOf(option, port))
            return QStringLiteral("bad --%1 \"%2\"").arg(name, parser.value(option));
        if (!server.listen(listenAddress, port))
            return QStringLiteral("cannot listen on %1:%2: %3")
                .arg(listenAddress.toString()).arg(port).arg(server.errorString());
        ready += QStringLiteral(" %1=%2").arg(name).arg(server.port());
        return {};
    };
    // The settings server, console server and alias responder share one FakeConsoleState, so
    // replies, faults and logs are common to all three.
    FakeSettingsServer settingsServer(console);
    FakeConsoleServer consoleServer(console);
    FakeAliasResponder aliasResponder(console);
    if (parser.isSet(settingsPort)) {
        if (const QString error = start(settingsPort, settingsServer); !error.isEmpty())
            return fail(error);
        // In shared mode the settings server's port is also announced as modbus-port, so a test
        // reading the ready line finds that key either way.
        if (shared)
            ready += QStringLiteral(" modbus-port=%1").arg(settingsServer.port());
    }
    if (parser.isSet(consolePort)) {
        if (const QString error = start(consolePort, consoleServer); !error.isEmpty())
            return fail(error);
    }
    if (parser.isSet(aliasPort)) {
        if (const QString error = start(aliasPort, aliasResponder); !error.isEmpty())
            return fail(error);
    }
    FakeOsState os;
    os.ip = listenAddress.toString();
    // diskB is 2 with --os-two-disks, else 0. Both listed files share one fixed timestamp.
    os.diskB = parser.isSet(osTwoDisks) ? 2 : 0;
    const QDateTime built(QDate(2026, 8, 28), QTime(9, 30, 0));
    os.files = {{QStringLiteral("AUTOEXEC.BAT"), 112, built, 0},
                {QStringLiteral("FIRMWARE.EXE"), 181234, built, 0}};
    FakeOsServer osServer(os);
    if (parser.isSet(osUdp)) {
        quint16 port = 0;
        if (!portOf(osUdp, port))
            return fail(QStringLiteral("bad --os-udp \"%1\"").arg(parser.value(osUdp)));
        if (!osServer.listenUdp(listenAddress, port))
            return fail(QStringLiteral("cannot bind %1:%2: %3")
                            .arg(listenAddress.toString()).arg(port).arg(osServer.errorString()));
        ready += QStringLiteral(" os-udp=%1").arg(osServer.udpPort());
    }
    // Listens only with --os-broadcast, on the OS server's UDP port. That is why the option needs
    // --os-udp, and why it comes after the OS server has resolved a requested port 0 to a real
    // one.
    FakeOsBroadcast osBroadcastListener(osServer);
    if (parser.isSet(osBroadcast)) {
        const QHostAddress address(parser.value(osBroadcast));
        if (!parser.isSet(osUdp))
            return fail(QStringLiteral("--os-broadcast needs --os-udp"));
        if (address.isNull())
            return fail(QStringLiteral("bad --os-broadcast address \"%1\"").arg(parser.value(osBroadcast)));
        if (!osBroadcastListener.listen(osServer.udpPort(), address))
            return fail(QStringLiteral("cannot bind %1:%2: %3")
                            .arg(address.toString()).arg(osServer.udpPort()).arg(osBroadcastListener.errorString()));
        ready += QStringLiteral(" os-broadcast=%1").arg(address.toString());
    }
    if (parser.isSet(osSerial)) {
        if (!osServer.openSerial(parser.value(osSerial)))
            return fail(QStringLiteral("cannot open %1: %2")
                            .arg(parser.value(osSerial), osServer.errorString()));
        ready += QStringLiteral(" os-serial=%1").arg(parser.value(osSerial));
    }
    // Connected after the servers start but before app.exec() runs the event loop, so no command
    // is missed.
    if (parser.isSet(verbose)) {
        QObject::connect(&os, &FakeOsState::commandReceived, [](const QByteArray &line) {
            std::fprintf(stderr, "os %s\n", line.constData());
        });
    }
    if (parser.isSet(verbose)) {
        QObject::connect(&console, &FakeConsoleState::commandReceived, [](const QString &command) {
            std::fprintf(stderr, "console %s\n", qPrintable(command));
        });
        QObject::connect(&console, &FakeConsoleState::frameReceived, [](const QByteArray &frame) {
            std::fprintf(stderr, "settings %s\n", frame.toHex(' ').constData());
        });
        QObject::connect(&console, &FakeConsoleState::aliasReceived, [](const QByteArray &datagram) {
            std::fprintf(stderr, "alias %s\n", qPrintable(QString::fromLatin1(datagram).trimmed()));
        });
        // The suffix tells why a mailbox command had no effect: without guard words it was only
        // stored, and with guard words and an exception it was refused.
        QObject::connect(&mailbox, &FakeMailbox::commandLogged, [](const MailboxLogEntry &e) {
            QStringList data;
            for (quint16 v : e.data)
                data << QString::number(v);
            std::fprintf(stderr, "mailbox unit=%d command=%d data=[%s]%s\n", e.unit, e.command,
                         qPrintable(data.join(QLatin1Char(' '))),
                         !e.guarded ? " (no guard words: stored only)"
                         : e.exception ? " (refused)" : "");
        });
    }

    // Built only now, so a line already waiting on stdin is read once the event loop starts.
    StdinCommands commands(state);
    // The ready line names each started service as key=port or key=device. When a test asked for
    // port 0, it can parse the real port from here.
    std::printf("%s\n", qPrintable(ready));
    std::fflush(stdout);
    return app.exec();
}
