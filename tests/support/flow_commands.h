#pragma once

#include "core/link_ethernet/console_client.h"

#include <QStringList>

namespace rigwell::testing {

// The console commands a flow asked for: `log` (what the controller received, or a part of it
// that ends with the last command), without the askings `console` marked as its own (to confirm
// a reply that may be a copy or the late tail of the reply before, after an unfit reply, or a
// voided reply asked again). Those belong to the framing, which its own tests cover. A read the
// flow itself sent twice stays twice; sets are never sent twice.
inline QStringList flowCommands(const QStringList &log, const link_ethernet::ConsoleClient &console)
{
    const QStringList &sent = console.sentCommands();
    const QList<bool> &again = console.sentAgain();
    // Matched from the end: `log` may leave out commands, never add any.
    QStringList flow;
    qsizetype at = sent.size();
    for (qsizetype i = log.size() - 1; i >= 0; --i) {
        qsizetype j = at - 1;
        while (j >= 0 && sent[j] != log[i])
            --j;
        if (j >= 0) {
            at = j;
            if (again[j])
                continue;
        }
        flow.prepend(log[i]);
    }
    return flow;
}

} // namespace rigwell::testing
