// Language files through the text lookup. Input: a byte that picks the file (a chosen language
// or the English fallback), a line naming a section and a key (separated by 0x1F), then the file.

#include "fuzz_support.h"

#include "core/ini/ini_file.h"
#include "core/language/language_texts.h"

#include <QDir>
#include <QFile>

using namespace rigwell;

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool english = data[0] & 1;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray query = lineEnd < 0 ? QByteArray() : input.left(lineEnd);
    const qsizetype cut = query.indexOf('\x1f');
    const QString section = cut < 0 ? QStringLiteral("Main") : QString::fromUtf8(query.left(cut));
    const QString key = cut < 0 ? QStringLiteral("File") : QString::fromUtf8(query.mid(cut + 1));
    const QByteArray file = lineEnd < 0 ? input : input.mid(lineEnd + 1);

    const platform::AppPaths paths(fuzz::programFolder());
    ini::IniFile config(paths.path(QStringLiteral("config.ini")));
    language::LanguageTexts texts(paths, config);
    // The built-in English file, written again only after an input replaced it.
    static bool englishReplaced = true;
    if (englishReplaced)
        texts.ReCoverEnglishINI();
    englishReplaced = english;
    if (english) {
        write(texts.englishFilePath(), file);
        (void)texts.englishVersionDiffers();
        texts.bindRememberedLanguage();
    } else {
        write(QDir(paths.path(QStringLiteral("Language"))).filePath(QStringLiteral("Fuzz.ini")), file);
        texts.LngFile_Click(QStringLiteral("Fuzz"));
    }
    (void)texts.Lng_Getkey(section, key);
    (void)texts.Lng_Getkey(QStringLiteral("Main"), QStringLiteral("File"));
    (void)texts.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Module_InConfig_InController"));
    (void)texts.List_Language_File();
    return 0;
}
