#pragma once

// The walk over the controls that talk to the controller while a flow waits: each one the user
// can reach is clicked; it must say the runner's refusal line and send nothing. A control the
// busy lock has disabled cannot be clicked, which is a refusal too.

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace rigwell::testing {

struct WalkedControl
{
    const char *name;
    std::function<QWidget *()> control; // what the user clicks (null when it is not there)
    std::function<void()> click;
};

// `lines`: the status lines so far; `sent`: how many requests reached the controller so far.
// Gives one fault per control that acted, or that is missing; `disabled` gets the names of
// those the user could not click.
inline QStringList walkWhileAFlowWaits(const std::vector<WalkedControl> &controls, const QStringList &lines,
                                       const std::function<qsizetype()> &sent, QStringList *disabled = nullptr)
{
    QStringList faults;
    for (const WalkedControl &c : controls) {
        QWidget *widget = c.control();
        if (!widget) {
            faults << QStringLiteral("%1: not there").arg(QLatin1String(c.name));
            continue;
        }
        if (!widget->isEnabled()) {
            if (disabled)
                *disabled << QLatin1String(c.name);
            continue;
        }
        const qsizetype linesBefore = lines.size();
        const qsizetype sentBefore = sent();
        c.click();
        // Whatever a click handed to a link reaches the fake on the next passes.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        const QStringList added = lines.mid(linesBefore);
        if (added.size() != 1 || !added.first().contains(QLatin1String(" was not started: "))
            || !added.first().endsWith(QLatin1String("nothing was sent.")) || sent() != sentBefore)
            faults << QStringLiteral("%1: %2 request(s) sent; said: %3")
                          .arg(QLatin1String(c.name))
                          .arg(sent() - sentBefore)
                          .arg(added.join(QLatin1String(" | ")));
    }
    return faults;
}

} // namespace rigwell::testing
