/*
 * Holds the awaited reply code and signals only on real changes.
 */
#include "core/platform/pending_code.h"

namespace rigwell::platform {

void PendingCode::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    emit changed(m_code);
}

} // namespace rigwell::platform
