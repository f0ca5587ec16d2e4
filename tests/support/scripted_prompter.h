#pragma once

#include "core/platform/prompter.h"

#include <QList>
#include <QQueue>

#include <functional>

namespace rigwell::platform {

// A Prompter for tests: it shows nothing, answers from queued replies and records every prompt.
// Boxes with an OK button only need no reply and take none. A prompt that finds no reply queued
// is answered as if the user had dismissed it (dismissAnswer(), or cancel for input and file
// dialogs) and counted in unanswered().
class ScriptedPrompter final : public Prompter
{
public:
    enum class Kind { Message, Input, OpenFile, SaveFile, Colour };
    struct Prompt
    {
        Kind kind = Kind::Message;
        MessageIcon icon = MessageIcon::None;
        MessageButtons buttons = MessageButtons::Ok;
        QString title;
        QString text;          // message text or input prompt
        QString defaultText;   // input default
        FileDialogRequest file;
        quint32 initialColour = 0;
    };

    void queueAnswer(MessageAnswer answer) { m_answers.enqueue(answer); }
    void queueInput(std::optional<QString> text) { m_inputs.enqueue(std::move(text)); }
    void queueFile(std::optional<QString> path) { m_files.enqueue(std::move(path)); }
    void queueColour(std::optional<quint32> rgb) { m_colours.enqueue(rgb); }

    // Runs while a message box is "open", as a user who reads it a while: a test may let events
    // run there, as the real modal box does.
    void setWhileShown(std::function<void(const Prompt &)> action) { m_whileShown = std::move(action); }

    const QList<Prompt> &prompts() const { return m_prompts; }
    int unanswered() const { return m_unanswered; }
    // Texts of the message boxes shown, in order.
    QStringList messageTexts() const;

    MessageAnswer message(MessageIcon icon, const QString &title, const QString &text,
                          MessageButtons buttons) override;
    std::optional<QString> inputText(const QString &title, const QString &prompt,
                                     const QString &defaultText) override;
    std::optional<QString> openFileName(const FileDialogRequest &request) override;
    std::optional<QString> saveFileName(const FileDialogRequest &request) override;
    std::optional<quint32> colour(quint32 initial) override;

private:
    std::optional<QString> takeFile(Kind kind, const FileDialogRequest &request);
    std::optional<QString> reply(QQueue<std::optional<QString>> &queue, const Prompt &prompt);

    QQueue<MessageAnswer> m_answers;
    QQueue<std::optional<QString>> m_inputs;
    QQueue<std::optional<QString>> m_files;
    QQueue<std::optional<quint32>> m_colours;
    QList<Prompt> m_prompts;
    int m_unanswered = 0;
    std::function<void(const Prompt &)> m_whileShown;
};

} // namespace rigwell::platform
