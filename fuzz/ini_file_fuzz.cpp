// INI files through the whole-file check of settings files, the reader and the writer. The input's first line names a section and a key
// (separated by 0x1F; "Main" and "IP" without one); the rest is the file.

#include "fuzz_support.h"

#include "core/files/settings_file_check.h"
#include "core/ini/ini_file.h"

#include <QFile>

using namespace rigwell;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray query = lineEnd < 0 ? QByteArray() : input.left(lineEnd);
    const qsizetype cut = query.indexOf('\x1f');
    const QString section = cut < 0 ? QStringLiteral("Main") : QString::fromUtf8(query.left(cut));
    const QString key = cut < 0 ? QStringLiteral("IP") : QString::fromUtf8(query.mid(cut + 1));

    const QString path = fuzz::programFolder() + QStringLiteral("/fuzz.ini");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(lineEnd < 0 ? input : input.mid(lineEnd + 1));
    }
    (void)files::settingsFileProblem(path);
    ini::IniFile ini(path);   // a new instance each time: its cache starts empty
    const QString value = ini.GetKey(section, key);
    (void)ini.getKeyNoNul(section, key);
    (void)ini.GetKey(QStringLiteral("Config"), QStringLiteral("Version"));
    if (ini.WriteKey(section, key, QStringLiteral(" new value ")) && ini.GetKey(section, key) != QStringLiteral("new value"))
        abort(); // a stored value must read back (less its outer blanks)
    {
        ini::IniFile::Batch batch(ini);
        ini.WriteKey(QStringLiteral("Fuzz"), key, value);
        ini.WriteKey(section, QStringLiteral("Second"), value);
    }
    (void)ini.GetKey(section, QStringLiteral("Second"));
    return 0;
}
