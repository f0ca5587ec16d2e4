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
