#include "core/files/settings_file_check.h"

#include "core/files/settings_file_format.h"
#include "core/platform/text_files.h"
#include "core/state/controller_state.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace rigwell::files {

namespace {

const char *const kPortKeys[] = {"EnableMode", "Timeout", "Baudrate", "DataBit", "Parity", "StopBit"};

using Keys = QHash<QString, QString>;   // case-folded key -> value without outer blanks

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n') || u == 0x7F;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// "vA.B.C" with one digit each, a date or anything else may follow; "0.0.0" is what a file
// without an I/O library is saved with.
bool isVersionText(const QString &text)
{
    if (text == QLatin1String("0.0.0"))
        return true;
    return text.size() >= 6 && (text[0] == u'v' || text[0] == u'V') && isDigit(text[1]) && text[2] == u'.'
           && isDigit(text[3]) && text[4] == u'.' && isDigit(text[5]);
}

// The lines of the file as sections of keys, read as the INI file reads them (names without
// regard to case, the first of duplicate keys wins); the first line that cannot be one of a
// whole file gives the problem.
std::optional<QString> parseLines(const QString &text, QHash<QString, Keys> &sections)
{
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        return QStringLiteral("its last line has no line end: the file is cut");
    QStringList lines = text.split(u'\n');
    lines.removeLast();   // after the last line end
    Keys *current = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close < 0)
                return QStringLiteral("line %1 (\"%2\") is a section name without its \"]\": the file is cut or damaged")
                    .arg(i + 1)
                    .arg(line.left(40));
            current = &sections[line.mid(1, close - 1).trimmed().toCaseFolded()];
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            return QStringLiteral("line %1 (\"%2\") is neither a section nor a key: the file is cut or damaged")
                .arg(i + 1)
                .arg(line.left(40));
        if (!current)
            continue;   // keys before the first section belong to none
        const QString key = line.left(equals).trimmed().toCaseFolded();
        if (!current->contains(key))
            current->insert(key, line.mid(equals + 1).trimmed());
    }
    return std::nullopt;
}

std::optional<QString> comPartProblem(const QHash<QString, Keys> &sections, const Keys &config)
{
    for (const char *name : {"NetID", "TotalCOMPort", "StationPerCOMPort"}) {
        if (config.value(QString::fromLatin1(name).toCaseFolded()).isEmpty())
            return QStringLiteral("its COM part has no %1 in [Config]: the file is cut").arg(QLatin1String(name));
    }
    // A port count that is no number is the COM reader's to report.
    const std::optional<qint64> ports = readDecimal(config.value(QStringLiteral("totalcomport")));
    if (!ports)
        return std::nullopt;
    for (int port = 1; port <= std::min<qint64>(*ports, state::kMaxComPorts); ++port) {
        const QString section = settings_key::comSection(port);
        const Keys keys = sections.value(section.toCaseFolded());
        for (const char *name : kPortKeys) {
            if (keys.value(QString::fromLatin1(name).toCaseFolded()).isEmpty())
                return QStringLiteral("[%1] has no %2: the file is cut").arg(section, QLatin1String(name));
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> settingsFileProblem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QStringLiteral("it is not there or not a file");
    if (info.size() > kMaxSettingsFileBytes)
        return QStringLiteral("it is larger than %1 KB, far more than any settings file")
            .arg(kMaxSettingsFileBytes / 1024);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    // Read no further than the bound, whatever the file has grown to since; a buffer of the
    // size seen, not of the bound, since a settings file is a few KB.
    QByteArray bytes = file.read(info.size() + 1);
    if (bytes.size() > info.size())
        bytes += file.read(kMaxSettingsFileBytes + 1 - bytes.size());
    if (bytes.size() > kMaxSettingsFileBytes)
        return QStringLiteral("it is larger than %1 KB, far more than any settings file")
            .arg(kMaxSettingsFileBytes / 1024);
    if (bytes.contains('\0'))
        return QStringLiteral("it is not a text file (it holds NUL bytes, as binary and UTF-16 files do)");
    const QString text = platform::decodeText(bytes);
    if (std::any_of(text.cbegin(), text.cend(), isControl))
        return QStringLiteral("it is not a text file (it holds control characters)");

    QHash<QString, Keys> sections;
    if (const std::optional<QString> problem = parseLines(text, sections))
        return problem;
    const Keys config = sections.value(QStringLiteral("config"));
    if (config.isEmpty())
        return QStringLiteral("it has no [Config] section: it is not a settings file");
    const bool slotFile = !config.value(QStringLiteral("totalslot")).isEmpty();
    if (!slotFile && config.value(QStringLiteral("controller")).isEmpty())
        return QStringLiteral("its [Config] has neither TotalSlot nor Controller: it is not a settings file");
    for (const char *name : {"Modbus Version", "I/O Scan Version"}) {
        const QString version = config.value(QString::fromLatin1(name).toCaseFolded());
        if (!version.isEmpty() && !isVersionText(version))
            return QStringLiteral("its %1 \"%2\" is not a version").arg(QLatin1String(name), version.left(40));
    }
    const QString modbus = config.value(QStringLiteral("modbus version"));
    const bool comPart = !slotFile
                         || (!modbus.isEmpty()
                             && state::VersionNumber(modbus) >= state::version::kModbusComSettingsOnSlotController);
    if (comPart)
        return comPartProblem(sections, config);
    return std::nullopt;
}

QString refusedFileMessage(const QString &path, const QString &problem)
{
    return QStringLiteral("%1 is not used: %2.").arg(QFileInfo(path).fileName(), problem);
}

} // namespace rigwell::files
