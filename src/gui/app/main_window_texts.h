#pragma once

#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

namespace rigwell::gui {

class MainToolbar;

using TextLookup = std::function<QString(const QString &section, const QString &key)>;

// Where ApplyLanguage puts its texts.
struct LanguageTargets
{
    QWidget *mainWindow = nullptr;        // controls found by their design names
    MainToolbar *toolbar = nullptr;       // buttons by position
    QLineEdit *modeBox = nullptr;         // txtCommunicationMode
    QString modeKey;                      // its Tag: the communication mode key
    std::function<QWidget *()> ipFilter;  // frmIPFilter, created hidden when missing
};

// Puts the current language's texts on the main window, row by row in the fixed order:
// menus, status frame, toolbar buttons, the I/O tables' tabs and headers, the mode box by its
// key, Connect/Disconnect/Refresh, the module pages, the serial uplink frame, the digital pages
// and the IP whitelist dialog. Anything else keeps its text.
void ApplyLanguage(const TextLookup &lng, const LanguageTargets &targets);

// The design names of ApplyLanguage's rows that reach no control under `targets` (a misspelt or
// missing name would otherwise keep its text silently).
QStringList languageControlsNotFound(const LanguageTargets &targets);

} // namespace rigwell::gui
