#pragma once

#include <QString>

#include <optional>

namespace rigwell::platform {

enum class MessageIcon { None, Information, Warning, Critical, Question };
// YesNoDefaultNo: Yes and No with No as the default button, for a question before a destructive
// action (Return or a dismissed box answers No).
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, YesNoDefaultNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// What an open-file or save-file dialog starts with. `filter` uses Qt's form, for example
// "Settings (*.txt);;All files (*)"; `proposedName` is the file name shown at first. A save
// dialog adds `defaultSuffix` (without the dot) to a name typed without one before it asks
// whether to replace an existing file, so the question covers the name that is written. Qt adds
// it only to a name without any dot: a caller that changes the name asks about the new one.
struct FileDialogRequest
{
    QString title;
    QString folder;
    QString filter;
    QString proposedName;
    QString defaultSuffix;
};

// Every message box, input box and file dialog of the program goes through one Prompter, so
// tests can answer them. An empty title means the program's own name.
class Prompter
{
public:
    virtual ~Prompter() = default;

    // Shows a message box and returns the button pressed. A box closed without a button counts as
    // Cancel, else No, else Ok (whichever the buttons offer).
    virtual MessageAnswer message(MessageIcon icon, const QString &title, const QString &text,
                                  MessageButtons buttons) = 0;
    // The text typed, or nothing when the user cancelled.
    virtual std::optional<QString> inputText(const QString &title, const QString &prompt,
                                             const QString &defaultText) = 0;
    // The chosen file's path, or nothing when the user cancelled.
    virtual std::optional<QString> openFileName(const FileDialogRequest &request) = 0;
    virtual std::optional<QString> saveFileName(const FileDialogRequest &request) = 0;
    // The colour dialog, starting at `initial`: the chosen colour as 0xRRGGBB, or nothing when
    // the user cancelled.
    virtual std::optional<quint32> colour(quint32 initial) = 0;

    void information(const QString &text, const QString &title = {})
    {
        message(MessageIcon::Information, title, text, MessageButtons::Ok);
    }
    void warning(const QString &text, const QString &title = {})
    {
        message(MessageIcon::Warning, title, text, MessageButtons::Ok);
    }
    void critical(const QString &text, const QString &title = {})
    {
        message(MessageIcon::Critical, title, text, MessageButtons::Ok);
    }
    // A box without icon and with an OK button only.
    void plain(const QString &text, const QString &title = {})
    {
        message(MessageIcon::None, title, text, MessageButtons::Ok);
    }
    MessageAnswer question(const QString &text, const QString &title = {},
                           MessageButtons buttons = MessageButtons::YesNo,
                           MessageIcon icon = MessageIcon::Question)
    {
        return message(icon, title, text, buttons);
    }
};

// The answer of a box closed without pressing a button.
MessageAnswer dismissAnswer(MessageButtons buttons);

} // namespace rigwell::platform
