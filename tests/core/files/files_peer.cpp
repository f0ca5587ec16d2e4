// Another instance of the program's file code, for the tests of two instances at once:
//   files_peer log <path>
//       takes <path> as a data log's run does, writes one line, prints "taken <file>", waits for
//       a line on stdin, writes a second line and ends;
//   files_peer save <target.ini> <source.ini> [<pause>]
//       loads <source.ini> (File > Load Settings) and saves it to <target.ini>; with <pause>,
//       once the settings file is written it creates "<pause>.written" and waits for
//       "<pause>.go" before the exports. Prints "saved" or "failed: <why>";
//   files_peer key <file.ini> <section> <key> <value>
//       writes one key as a tag cell's edit does; ends 0 when it was written.
#include "core/catalogue/range_texts.h"
#include "core/files/data_log.h"
#include "core/files/mapping_export.h"
#include "core/files/settings_file.h"
#include "core/ini/ini_file.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/mapping/address_mapping.h"
#include "core/platform/text_files.h"
#include "support/core_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

using namespace rigwell;

namespace {

int holdLog(const QString &path)
{
    QFile file;
    QString taken;
    if (const std::optional<QString> failure = files::openLogFile(path, file, taken)) {
        std::cout << "failed: " << failure->toStdString() << std::endl;
        return 1;
    }
    file.write("first line of the other instance\r\n");
    std::cout << "taken " << taken.toStdString() << std::endl;
    std::string line;
    std::getline(std::cin, line);
    file.write("second line of the other instance\r\n");
    return 0;
}

void touch(const QString &path)
{
    QFile file(path);
    (void)file.open(QIODevice::WriteOnly);
}

int save(const QString &target, const QString &source, const QString &pause)
{
    testing::CoreFixture fixture;
    CoreContext &ctx = *fixture.core;
    catalogue::fillRangeText(ctx.session.RangeText);
    ctx.session.ControllerType = state::kTypeSlotController;
    ctx.session.CommunicationMode = state::kModeOffline;
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink link{ctx};
    mapping::AddressMapping mapping{ctx, tables, link};
    files::MappingExport exports{ctx, mapping};
    files::SettingsFile settings{ctx, link.watchdog(), exports};
    int owner = 0;
    ctx.operations.cmdDisconnect_Click.set(&owner, [] {});
    ctx.operations.RebuildAddressMapping.set(&owner, [&mapping] { mapping.RebuildAddressMapping(); });
    fixture.prompter.queueFile(source);
    settings.mnuFileLoad_Click();
    if (!fixture.prompter.messageTexts().isEmpty()) {
        std::cout << "failed: load: " << fixture.prompter.messageTexts().join(u'|').toStdString() << std::endl;
        return 1;
    }
    if (!pause.isEmpty()) {
        const QString written = QFileInfo(target).absoluteFilePath();
        ctx.iniFile.setFileWriter([written, pause](const QString &path, const QByteArray &content, QString *error) {
            const bool ok = platform::writeFileAtomically(path, content, error);
            if (QFileInfo(path).absoluteFilePath() == written) {
                touch(pause + QStringLiteral(".written"));
                for (int i = 0; i < 6000 && !QFileInfo::exists(pause + QStringLiteral(".go")); ++i)
                    QThread::msleep(10);
            }
            return ok;
        });
    }
    const bool saved = settings.saveSettings(target);
    std::cout << (saved ? std::string("saved") : "failed: " + settings.lastError().toStdString()) << std::endl;
    ctx.operations.cmdDisconnect_Click.clear(&owner);
    ctx.operations.RebuildAddressMapping.clear(&owner);
    return saved ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("log"))
        return holdLog(args[2]);
    if (args.size() == 6 && args[1] == QLatin1String("key"))
        return ini::IniFile(args[2]).WriteKey(args[3], args[4], args[5]) ? 0 : 1;
    if ((args.size() == 4 || args.size() == 5) && args[1] == QLatin1String("save"))
        return save(args[2], args[3], args.value(4));
    std::cerr << "usage: files_peer log <path> | save <target.ini> <source.ini> [<pause>] | key <file> <section> <key> "
                 "<value>\n";
    return 2;
}
