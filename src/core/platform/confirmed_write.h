#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace rigwell::platform {

// The one way a configuration flow changes a setting of the controller, on any link: write,
// read back, compare with what was written; only the read-back is stored. A run that fails
// part-way reads back everything it touched (and whatever else the caller's page shows) before
// it reports, so state, page, tables and a saved file hold what the controller holds.
//
//     ConfirmedWrite run;
//     const ConfirmedWrite::Setting code{"slot 0 channel 3 range code", readCode};
//     run.written(code, console.ask(...).accepted(), "\"SetRangeCode\" was refused");
//     run.confirm(code, "09");
//     if (!run.finish()) status(kError + ' ' + run.problem());
//
// A read-back is a function that asks the controller, stores what it answered and gives the
// value's text, or nothing when it got no whole answer (it stores nothing then).
class ConfirmedWrite
{
public:
    using ReadBack = std::function<std::optional<QString>()>;
    struct Setting
    {
        QString name;   // names the channel or setting in a failure line
        ReadBack read;
        // Called when the run ends with the setting written or tried and its read-back got no
        // whole answer: the values it touched are then unknown (state::LostValues marks them).
        std::function<void()> lost = {};
    };

    // How a write's request ended on its link: the controller took it, refused it, no whole
    // answer came (it may have applied it: only a read-back tells), or it never went out (the
    // link not open or busy, a value that cannot be sent): then the controller is untouched.
    enum class Sent { Taken, Refused, NoReply, NotSent };
    // How a run ended: every value written and read back as written; the controller refused or
    // holds other values (all of them known); or what it holds is not known for some value.
    enum class Outcome { Confirmed, Refused, Unknown };

    // A write of `setting` has ended; `taken` false fails the run with `problem`. The setting
    // counts as touched either way: a controller may apply a write whose reply was lost.
    bool written(const Setting &setting, bool taken, const QString &problem);
    // The same with the link's end. A refusal fails the run: "<what> was refused" (with
    // " (exception N)" when the controller answered with a Modbus exception). A lost answer does
    // not by itself: the controller may have applied the write, so the read-back that follows
    // decides, and a failure line then starts "no reply to <what>; " and says what the read found.
    // A write that never went out fails the run with "<what> was not sent" and leaves the setting
    // untouched: it is not read back for it, and keeps whatever mark it had, known or unknown.
    bool written(const Setting &setting, Sent end, const QString &what, int exception = 0);
    // The wording of the ends, for a flow that words its own line.
    static QString refusedText(const QString &what, int exception = 0);
    static QString noReplyText(const QString &what);
    static QString notSentText(const QString &what);
    // Reads `setting` back and compares its value with `wanted`: a differing or missing value
    // fails the run, naming the channel and the controller's value.
    bool confirm(const Setting &setting, const QString &wanted);
    // Several values of one read (a block, a table row): `got` gives the controller's value of
    // item i after the read, `wanted` what was written; item names come from `itemName`.
    bool confirmAll(const Setting &setting, int count, const std::function<QString(int)> &wanted,
                    const std::function<QString(int)> &got, const std::function<QString(int)> &itemName);
    // Reads `setting` back without comparing (what the controller holds after a failure); a
    // setting read this way is not read again by finish(). False when the read failed.
    bool refresh(const Setting &setting);
    // A failure found by the flow itself (a value that cannot be sent, the link gone).
    bool fail(const QString &problem);

    // Ends the run. After a failure every touched setting not yet confirmed is read back once,
    // then each of `shown` (what the page shows beside it); a read-back that fails is named in
    // the problem. True only when every write was taken and every read-back matched.
    bool finish(const std::vector<Setting> &shown = {});

    bool ok() const { return m_failed.isEmpty(); }
    Outcome outcome() const;
    // The run failed first on a read-back that got no whole answer: the writes were taken, and
    // what the controller holds is not known (never "not taken").
    bool failedOnRead() const { return m_failedOnRead; }
    // What failed, for the run's status line: the first failure, then the read-backs that
    // could not restore the controller's value.
    QString problem() const;
    // "no reply to <what>; " when a write of the setting named so got no answer (the start of a
    // line about its read-back), else empty: for a read-back that words its own failure.
    QString noReplyNote(const QString &settingName) const;

private:
    struct Touched
    {
        Setting setting;
        bool confirmed = false;
        QStringList noReplyTo; // the writes of it that got no answer
    };
    Touched &touch(const Setting &setting);
    bool failRead(const Setting &setting);
    void confirmed(const Setting &setting);

    std::vector<Touched> m_touched;
    QString m_failed;
    bool m_failedOnRead = false;
    QStringList m_unread;
};

} // namespace rigwell::platform
