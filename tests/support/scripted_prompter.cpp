/*
 * A test Prompter that records each prompt in m_prompts in call order. It answers from FIFO queues
 * kept per prompt kind: one for message boxes, one for input boxes, one shared by open and save
 * dialogs, and one for colours. When a queue is empty, the prompt counts in m_unanswered and gets
 * a dismiss or cancel answer.
 */
#include "support/scripted_prompter.h"

#include <QFileInfo>
#include <QStringList>

namespace rigwell::platform {

QStringList ScriptedPrompter::messageTexts() const
{
    QStringList texts;
    // Only message boxes count here; input, file and colour prompts are left out.
    for (const Prompt &prompt : m_prompts) {
        if (prompt.kind == Kind::Message)
            texts.append(prompt.text);
    }
    return texts;
}

MessageAnswer ScriptedPrompter::message(MessageIcon icon, const QString &title,
                                        const QString &text, MessageButtons buttons)
{
    Prompt prompt;
    prompt.icon = icon;
    prompt.buttons = buttons;
    prompt.title = title;
    prompt.text = text;
    // The box is recorded before the callback runs, so prompts() called inside the callback
    // already includes it.
    m_prompts.append(prompt);
    // Only message boxes run this callback; input, file and colour prompts never do.
    if (m_whileShown)
        m_whileShown(prompt);
    // An OK-only box takes nothing from m_answers, so a queued answer stays for the next box that
    // offers a choice, and the OK-only box is never counted as unanswered.
    if (buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    if (m_answers.isEmpty()) {
        ++m_unanswered;
        return dismissAnswer(buttons);
    }
    return m_answers.dequeue();
}

std::optional<QString> ScriptedPrompter::inputText(const QString &title, const QString &prompt,
                                                   const QString &defaultText)
{
    Prompt record;
    record.kind = Kind::Input;
    record.title = title;
    record.text = prompt;
    record.defaultText = defaultText;
    // A queued std::nullopt is a scripted cancel: it is returned as is and is not counted as
    // unanswered.
    return reply(m_inputs, record);
}

std::optional<QString> ScriptedPrompter::openFileName(const FileDialogRequest &request)
{
    return takeFile(Kind::OpenFile, request);
}

std::optional<QString> ScriptedPrompter::saveFileName(const FileDialogRequest &request)
{
    // As Qt's dialog: a name typed without a suffix gets the default one.
    std::optional<QString> name = takeFile(Kind::SaveFile, request);
    // Only the file-name part is checked for a dot. With default suffix "ini", "v2.d/proj" becomes
    // "v2.d/proj.ini", while "proj.txt", an empty name and a cancel stay unchanged.
    if (name && !name->isEmpty() && !request.defaultSuffix.isEmpty() && !QFileInfo(*name).fileName().contains(u'.'))
        *name += u'.' + request.defaultSuffix;
    return name;
}

std::optional<quint32> ScriptedPrompter::colour(quint32 initial)
{
    Prompt record;
    record.kind = Kind::Colour;
    record.initialColour = initial;
    m_prompts.append(record);
    if (m_colours.isEmpty()) {
        ++m_unanswered;
        return std::nullopt;
    }
    return m_colours.dequeue();
}

std::optional<QString> ScriptedPrompter::takeFile(Kind kind, const FileDialogRequest &request)
{
    Prompt record;
    record.kind = kind;
    record.title = request.title;
    // The title goes both into the record and into its file request, so tests can match on title
    // across all kinds.
    record.file = request;
    return reply(m_files, record);
}

std::optional<QString> ScriptedPrompter::reply(QQueue<std::optional<QString>> &queue,
                                               const Prompt &prompt)
{
    // The prompt is recorded even when no reply is queued.
    m_prompts.append(prompt);
    if (queue.isEmpty()) {
        ++m_unanswered;
        return std::nullopt;
    }
    return queue.dequeue();
}

} // namespace rigwell::platform
