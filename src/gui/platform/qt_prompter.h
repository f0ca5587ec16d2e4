#pragma once

#include "core/platform/prompter.h"

#include <QPointer>
#include <QWidget>

namespace rigwell::platform {

// The Prompter of the running program: modal Qt message boxes, input dialogs and file dialogs,
// parented to the given window (normally the main window).
class QtPrompter final : public Prompter
{
public:
    explicit QtPrompter(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    MessageAnswer message(MessageIcon icon, const QString &title, const QString &text,
                          MessageButtons buttons) override;
    std::optional<QString> inputText(const QString &title, const QString &prompt,
                                     const QString &defaultText) override;
    std::optional<QString> openFileName(const FileDialogRequest &request) override;
    std::optional<QString> saveFileName(const FileDialogRequest &request) override;
    std::optional<quint32> colour(quint32 initial) override;

private:
    QWidget *owner() const;
    std::optional<QString> fileName(const FileDialogRequest &request, bool save);

    QPointer<QWidget> m_parent;
};

} // namespace rigwell::platform
