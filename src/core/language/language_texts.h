#pragma once

#include "core/ini/ini_file.h"
#include "core/platform/app_paths.h"

#include <QStringList>

namespace rigwell::language {

// The language files beside the program and the one text lookup every window uses.
// The folder is "Language" (matched in any case); the English file in it is the fallback of
// every lookup and is written by the program itself.
class LanguageTexts
{
public:
    LanguageTexts(const platform::AppPaths &paths, ini::IniFile &iniConfig);

    // Text of the current language, the English text when it is missing or empty; NULs removed,
    // "[CR]" turned into CR LF.
    QString Lng_Getkey(const QString &section, const QString &key) const;
    // Value in config.ini, NULs removed; no fallback, no "[CR]" replacement.
    QString iniConfig_Getkey(const QString &section, const QString &key) const;

    // Writes the built-in English file whole (creating the folder when needed).
    bool ReCoverEnglishINI();
    bool englishFileExists() const;
    // True when the English file's Version/Version differs from the program's version text.
    bool englishVersionDiffers() const;

    // Names of the language files (file name less ".ini"), in listing order.
    QStringList List_Language_File() const;

    // Binds the remembered language from config.ini (English when none, or when the name is not
    // a plain file name) and the English fallback.
    void bindRememberedLanguage();
    // The user picked a language: bind it and remember it in config.ini. A name that is not a
    // plain file name binds English and is not remembered.
    bool LngFile_Click(const QString &caption);

    QString currentLanguageFile() const { return m_iniLng.FileName(); }
    QString englishFilePath() const;
    ini::IniFile &iniLng() { return m_iniLng; }
    ini::IniFile &iniLngEng() { return m_iniLngEng; }

    static QString versionText();

private:
    QString languageFolder() const;
    QString languageFilePath(const QString &name) const;
    void bindLanguage(const QString &name);

    const platform::AppPaths &m_paths;
    ini::IniFile &m_iniConfig;
    ini::IniFile m_iniLng;
    ini::IniFile m_iniLngEng;
};

} // namespace rigwell::language
