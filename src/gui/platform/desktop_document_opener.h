#pragma once

#include "core/platform/document_opener.h"

namespace rigwell::platform {

// Opens documents with the desktop's viewer for their type.
class DesktopDocumentOpener final : public DocumentOpener
{
public:
    bool openDocument(const QString &path) override;
};

} // namespace rigwell::platform
