#pragma once

#include <QRegularExpression>
#include <QStringList>

namespace rigwell::testing {

// The console commands a flow asked for. The link asks a read once more right after itself when
// its answer could be a copy or the late tail of the reply before (equal replies in a row are
// enough); that second asking belongs to the framing, which its own tests cover, so flows' tests
// count the read once. Sets are never sent twice and are kept as they came.
inline QStringList flowCommands(const QStringList &log)
{
    static const QRegularExpression read(
        QStringLiteral("^19!(get|read|IDName|idname_real|fwver|NetID|TotalSlot|\\w+Lib(Date|Version))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList flow;
    for (const QString &command : log) {
        if (!flow.isEmpty() && flow.last() == command && read.match(command).hasMatch())
            continue;
        flow << command;
    }
    return flow;
}

} // namespace rigwell::testing
