#pragma once

#include <QString>
#include <QStringList>

namespace rigwell::platform {

// Opens a file in the system's viewer for its type (manuals, the text report, the data log).
class DocumentOpener
{
public:
    virtual ~DocumentOpener() = default;
    // False when the file is missing or no viewer could be started.
    virtual bool openDocument(const QString &path) = 0;
};

// Records what it was asked to open and gives a fixed answer (tests).
class RecordingDocumentOpener final : public DocumentOpener
{
public:
    explicit RecordingDocumentOpener(bool result = true) : m_result(result) {}
    bool openDocument(const QString &path) override
    {
        m_opened.append(path);
        return m_result;
    }
    const QStringList &opened() const { return m_opened; }

private:
    bool m_result;
    QStringList m_opened;
};

} // namespace rigwell::platform
