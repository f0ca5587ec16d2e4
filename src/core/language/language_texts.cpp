/*
 * Finds the Language folder beside the program and binds the chosen language file and the English
 * fallback to two IniFile readers. It then looks texts up in them. All binding goes through
 * bindLanguage, which falls back to English for an empty or non-plain name. Lng_Getkey reads the
 * chosen file first and uses the English file when that gives an empty text.
 */
#include "core/language/language_texts.h"

#include "core/app_version.h"
#include "core/language/english_file.h"
#include "core/platform/text_files.h"

#include <QDir>
#include <QFileInfo>

namespace rigwell::language {

namespace {
const QString kFolder = QStringLiteral("Language");
const QString kEnglish = QStringLiteral("English");
} // namespace

LanguageTexts::LanguageTexts(const platform::AppPaths &paths, ini::IniFile &iniConfig)
    : m_paths(paths), m_iniConfig(iniConfig)
{
}

QString LanguageTexts::versionText() { return versionJoined(); }

QString LanguageTexts::languageFolder() const { return m_paths.resolve(kFolder); }

QString LanguageTexts::languageFilePath(const QString &name) const
{
    return m_paths.resolve(kFolder + QLatin1Char('/') + name + QStringLiteral(".ini"));
}

QString LanguageTexts::englishFilePath() const { return languageFilePath(kEnglish); }

QString LanguageTexts::Lng_Getkey(const QString &section, const QString &key) const
{
    // A text that is missing or stored empty falls back to English. "A[CR]B" comes back as "A", CR
    // LF, "B".
    QString t = m_iniLng.GetKey(section, key);
    if (t.isEmpty())
        t = m_iniLngEng.GetKey(section, key);
    t = ini::IniFile::withoutNul(t);
    t.replace(QStringLiteral("[CR]"), QStringLiteral("\r\n"));
    return t;
}

QString LanguageTexts::iniConfig_Getkey(const QString &section, const QString &key) const
{
    return m_iniConfig.getKeyNoNul(section, key);
}

bool LanguageTexts::ReCoverEnglishINI()
{
    const QString folder = languageFolder();
    // If the folder cannot be created, nothing is written and the English reader keeps its current
    // binding.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return false;
    const bool ok = platform::writeFileAtomically(englishFilePath(), englishFileBytes(versionText()));
    // Rebinding makes both readers see the new content at once.
    m_iniLngEng.setFileName(englishFilePath());
    return ok;
}

bool LanguageTexts::englishFileExists() const { return QFileInfo(englishFilePath()).isFile(); }

bool LanguageTexts::englishVersionDiffers() const
{
    // Uses a separate reader, so the check does not depend on which files are bound.
    ini::IniFile english(englishFilePath());
    return english.GetKey(QStringLiteral("Version"), QStringLiteral("Version")) != versionText();
}

QStringList LanguageTexts::List_Language_File() const
{
    QDir dir(languageFolder());
    QStringList names;
    if (!dir.exists())
        return names;
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files)
        names << file.fileName().chopped(4);
    return names;
}

void LanguageTexts::bindLanguage(const QString &name)
{
    // Empty or non-plain names bind English, and the English fallback is rebound on every call.
    const bool usable = !name.isEmpty() && platform::AppPaths::isPlainName(name);
    m_iniLng.setFileName(languageFilePath(usable ? name : kEnglish));
    m_iniLngEng.setFileName(englishFilePath());
}

void LanguageTexts::bindRememberedLanguage()
{
    bindLanguage(iniConfig_Getkey(QStringLiteral("language"), QStringLiteral("language")));
}

bool LanguageTexts::LngFile_Click(const QString &caption)
{
    if (!platform::AppPaths::isPlainName(caption)) {
        bindLanguage(QString());
        return false;
    }
    bindLanguage(caption);
    // The language stays bound even when saving it to config.ini fails; the return value reports
    // only that write.
    return m_iniConfig.WriteKey(QStringLiteral("language"), QStringLiteral("language"), caption);
}

} // namespace rigwell::language
