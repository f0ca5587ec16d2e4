// The one write-and-read-back run: what makes it fail, what it reads again after a failure and
// what its line says.
#include "core/platform/confirmed_write.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>

using rigwell::platform::ConfirmedWrite;

namespace {

// A controller value behind a read-back that answers from a script, then from `held`.
struct Register
{
    QString name;
    QString held;
    QList<std::optional<QString>> answers; // taken first, one per read
    int reads = 0;

    ConfirmedWrite::Setting setting()
    {
        return {name, [this]() -> std::optional<QString> {
                    ++reads;
                    return answers.isEmpty() ? std::optional<QString>(held) : answers.takeFirst();
                }};
    }
};

} // namespace

TEST(ConfirmedWrite, OkOnlyWhenEveryWriteIsTakenAndEveryReadBackMatches)
{
    const struct
    {
        const char *what;
        bool taken;
        QList<std::optional<QString>> answers;
        bool ok;
        int reads;          // the read-back and any read after the failure
        const char *problem;
    } cases[] = {
        {"taken and matched", true, {}, true, 1, ""},
        {"refused", false, {}, false, 1, "refused"},
        {"read back differs, then read again", true, {QStringLiteral("5")}, false, 2,
         "ch 3: the controller holds 5, not 9"},
        {"read back lost, then read again", true, {std::nullopt}, false, 2, "ch 3 could not be read back"},
        {"nothing can be read", true, {std::nullopt, std::nullopt}, false, 2,
         "ch 3 could not be read back; not read back, may differ from the controller: ch 3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Register reg{QStringLiteral("ch 3"), QStringLiteral("9"), c.answers};
        ConfirmedWrite run;
        if (run.written(reg.setting(), c.taken, QStringLiteral("refused")))
            run.confirm(reg.setting(), QStringLiteral("9"));
        EXPECT_EQ(run.finish(), c.ok);
        EXPECT_EQ(reg.reads, c.reads);
        EXPECT_EQ(run.problem(), QLatin1String(c.problem));
    }
}

// After a failure the run reads back what it touched and did not confirm, then what the page
// shows and was not touched; each once, and a confirmed or refreshed one not at all.
TEST(ConfirmedWrite, AFailedRunReadsBackWhatItTouchedAndWhatThePageShowsOnce)
{
    Register a{QStringLiteral("a"), QStringLiteral("1")};
    Register b{QStringLiteral("b"), QStringLiteral("2")};
    Register c{QStringLiteral("c"), QStringLiteral("3")};
    Register d{QStringLiteral("d"), QStringLiteral("4")};
    ConfirmedWrite run;
    run.written(a.setting(), true, {});
    EXPECT_TRUE(run.confirm(a.setting(), QStringLiteral("1")));
    run.written(b.setting(), true, {});
    EXPECT_FALSE(run.written(c.setting(), false, QStringLiteral("c refused")));
    EXPECT_TRUE(run.refresh(d.setting()));
    EXPECT_FALSE(run.finish({a.setting(), b.setting(), c.setting(), d.setting(), Register{"e", "5"}.setting()}));
    EXPECT_EQ(a.reads, 1); // confirmed
    EXPECT_EQ(b.reads, 1); // touched, read at the end
    EXPECT_EQ(c.reads, 1);
    EXPECT_EQ(d.reads, 1); // refreshed
    EXPECT_EQ(run.problem(), QStringLiteral("c refused"));
}

// How a write ended decides the line and the outcome: only a refusal says "refused"; a lost answer
// is decided by the read-back (taken when it reads what was written; else "no reply to", then
// what the read found); a value whose reads all fail is lost (unknown), and so is the run. A write
// that never went out changed nothing: it is said so, nothing is read for it and nothing is lost.
TEST(ConfirmedWrite, OutcomeAndLineFollowHowTheWriteEnded)
{
    using Sent = ConfirmedWrite::Sent;
    using Outcome = ConfirmedWrite::Outcome;
    const struct
    {
        const char *what;
        Sent sent;
        QList<std::optional<QString>> answers; // the read-backs after the write
        Outcome outcome;
        bool lost;
        int reads;
        const char *problem;
    } cases[] = {
        {"taken and read back", Sent::Taken, {}, Outcome::Confirmed, false, 1, ""},
        {"refused, controller keeps 5", Sent::Refused, {QStringLiteral("5")}, Outcome::Refused, false, 1,
         "\"set_filter_n 8\" was refused"},
        {"no reply, read-back shows it taken", Sent::NoReply, {QStringLiteral("8")}, Outcome::Confirmed, false, 1, ""},
        {"no reply, controller holds 5", Sent::NoReply, {QStringLiteral("5")}, Outcome::Refused, false, 2,
         "no reply to \"set_filter_n 8\"; the AI filter count: the controller holds 5, not 8"},
        {"no reply, reads lost too", Sent::NoReply, {std::nullopt, std::nullopt}, Outcome::Unknown, true, 2,
         "no reply to \"set_filter_n 8\"; the AI filter count could not be read back; not read back, may differ "
         "from the controller: the AI filter count"},
        {"taken, read-back lost, read again", Sent::Taken, {std::nullopt}, Outcome::Unknown, false, 2,
         "the AI filter count could not be read back"},
        {"never sent, the link gone", Sent::NotSent, {std::nullopt, std::nullopt}, Outcome::Refused, false, 0,
         "\"set_filter_n 8\" was not sent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Register reg{QStringLiteral("the AI filter count"), QStringLiteral("8"), c.answers};
        bool lost = false;
        ConfirmedWrite::Setting setting = reg.setting();
        setting.lost = [&lost] { lost = true; };
        ConfirmedWrite run;
        if (run.written(setting, c.sent, QStringLiteral("\"set_filter_n 8\"")))
            run.confirm(setting, QStringLiteral("8"));
        run.finish();
        EXPECT_EQ(run.outcome(), c.outcome);
        EXPECT_EQ(lost, c.lost);
        EXPECT_EQ(reg.reads, c.reads);
        EXPECT_EQ(run.problem(), QLatin1String(c.problem));
        EXPECT_FALSE(run.problem().contains(QLatin1String("not taken")));
    }
}
