// How often the console client asks one command when its answers are in doubt, against a peer
// that writes only when a command comes (or when the test says): what reaches the client, and in
// which order, is fixed by the script, whatever the machine's speed. A request is asked at most
// twice; a free-text reply that needed a second asking is kept only when both gave the same text.

#include "core/link_ethernet/console_client.h"

#include "fake_controller/tests/fake_test_support.h"

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::link_ethernet;

namespace {

// A console peer on 127.0.0.1. Each arrival is one command; `script` says what is written back at
// once for the n-th asking of that command (1 for the first). Every write leaves at once.
class ScriptedConsole
{
public:
    using Script = std::function<QByteArray(const QByteArray &command, int asking)>;

    ScriptedConsole()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_socket = m_server.nextPendingConnection();
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(m_socket, &QTcpSocket::readyRead, [this] {
                const QByteArray command = m_socket->readAll();
                log.append(QString::fromLatin1(command));
                const int asking = ++m_askings[command];
                if (script)
                    write(script(command, asking));
            });
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    void write(const QByteArray &bytes)
    {
        if (bytes.isEmpty() || !m_socket)
            return;
        m_socket->write(bytes);
        m_socket->flush();
    }
    // `bytes` written `ms` from now.
    void writeAfter(int ms, const QByteArray &bytes)
    {
        QTimer::singleShot(ms, [this, bytes] { write(bytes); });
    }
    int askings(const char *command) const { return int(log.count(QLatin1String(command))); }

    Script script;
    QStringList log;

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QHash<QByteArray, int> m_askings;
};

// A console client connected to a scripted peer; what its reply handler stores, per pending code.
struct Rig
{
    Rig()
    {
        abort.setDefaultLimitMs(8000);
        client.setReplyHandler([this](const QString &reply) {
            const QString code = client.pending().code();
            stored[code] = reply;
            handedCode = code;
            client.pending().reset();
            if (onStored)
                onStored(code);
            return true;
        });
        QObject::connect(&client, &ConsoleClient::handedVoid, [this] { stored.remove(handedCode); });
        QObject::connect(&client, &ConsoleClient::answersDiffer,
                         [this](const QString &command, const QString &, const QString &) { differ << command; });
        QObject::connect(&client, &ConsoleClient::replyUnfit,
                         [this](const QString &command, const QString &, bool) { unfit << command; });
        client.connectTo(platform::IpAddress::fromIPv4(0x7F000001), peer.port());
        EXPECT_EQ(client.waitConnected(3000), ExchangeResult::Replied);
    }

    ExchangeResult ask(const char *code, const char *command)
    {
        const ExchangeResult result = client.transact(QLatin1String(code), QLatin1String(command));
        return result;
    }
    // Waits until the line has stayed quiet long after the last answer: nothing more is asked.
    void settleLong()
    {
        client.settle();
        fake::testing::spin(6 * kConsoleGapMs);
        client.settle();
    }

    platform::AbortToken abort;
    ScriptedConsole peer;
    ConsoleClient client{abort};
    QHash<QString, QString> stored;
    QString handedCode;   // the code of the reply handed on last
    QStringList differ;
    QStringList unfit;
    std::function<void(const QString &code)> onStored;
};

// The reply before, a date, comes again in front of the next date's own answer, which is asked
// once more to tell (at once: the copy was whole by its form). The read is never asked a third
// time, so no two of its re-asks are on the line at once; the second asking's answer is awaited
// within its own limit, however long after the first it comes, and kept only when it is the same.
TEST(ConsoleReaskTest, ADateInDoubtIsNeverAskedAThirdTime)
{
    const QByteArray before = "Aug 28 2024";
    const QByteArray own = "Jan 10 2024";
    ASSERT_EQ(fitOf(ReplyForm::Date, QByteArrayView(before + own)), ReplyFit::Wrong);
    ASSERT_EQ(fitOf(ReplyForm::Date, QByteArrayView("Aug 2x")), ReplyFit::Wrong);
    const int late = 4 * kConsoleGapMs;
    const struct
    {
        const char *name;
        // What the peer writes for the read's n-th asking.
        std::function<void(ScriptedConsole &, int asking)> answer;
        ExchangeResult result;
        const char *kept;   // nullptr: nothing
        bool differ;        // Controller_Answers_Differ said
    } cases[] = {
        {"an unfit answer after the re-ask",
         [&](ScriptedConsole &p, int asking) { p.write(asking == 1 ? before : asking == 2 ? "Aug 2x" : own); },
         ExchangeResult::BadReply, nullptr, false},
        // Two late copies: one alone, one glued to the first asking's own answer; the second
        // asking's answer long after.
        {"two late copies, the second asking's answer long after",
         [&](ScriptedConsole &p, int asking) {
             p.write(asking == 1 ? before : asking == 2 ? before + own : own);
             if (asking == 2)
                 p.writeAfter(late, own);
         },
         ExchangeResult::Replied, "Jan 10 2024", false},
        {"two late copies, the second asking answered otherwise",
         [&](ScriptedConsole &p, int asking) {
             p.write(asking == 1 ? before : asking == 2 ? before + own : own);
             if (asking == 2)
                 p.writeAfter(late, "Jan 11 2024");
         },
         ExchangeResult::BadReply, nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.peer.script = [&](const QByteArray &command, int asking) -> QByteArray {
            if (command == "19!ModbusLibDate")
                return before;
            c.answer(rig.peer, asking);
            return {};
        };
        ASSERT_EQ(rig.ask("514", "19!ModbusLibDate"), ExchangeResult::Replied);
        EXPECT_EQ(rig.ask("516", "19!TCPIPLibDate"), c.result);
        rig.settleLong();
        EXPECT_EQ(rig.peer.askings("19!TCPIPLibDate"), 2) << rig.peer.log.join(u'|').toStdString();
        EXPECT_EQ(rig.stored.value(QStringLiteral("516")), c.kept ? QString::fromLatin1(c.kept) : QString());
        EXPECT_EQ(rig.stored.value(QStringLiteral("514")), QString::fromLatin1(before));
        EXPECT_EQ(rig.differ.contains(QStringLiteral("19!TCPIPLibDate")), c.differ) << rig.differ.join(u'|').toStdString();
    }
}

// The OS version answered in two pieces, the rest only in front of the next reply (the
// virtual-COM version, free text too): the OS version is void and asked again, and kept once two
// askings gave the same text. The virtual-COM version needed a re-ask and its two answers differ
// (the first began with the rest): nothing of it is kept, and a line says so.
TEST(ConsoleReaskTest, FreeTextThatNeededAReaskIsKeptOnlyWhenTwoAskingsAgree)
{
    Rig rig;
    rig.peer.script = [&](const QByteArray &command, int asking) -> QByteArray {
        if (command == "22")
            return asking == 1 ? "Kelvix 2." : "Kelvix 2.3.1";
        if (command == "01")
            return asking == 1 ? "3.11.0.5" : "1.0.5";
        return "-1";
    };
    EXPECT_EQ(rig.ask("Kelvix", "22"), ExchangeResult::Replied);
    EXPECT_EQ(rig.ask("Portlane", "01"), ExchangeResult::BadReply);
    rig.settleLong();
    EXPECT_EQ(rig.stored.value(QStringLiteral("Kelvix")), QStringLiteral("Kelvix 2.3.1"));
    EXPECT_FALSE(rig.stored.contains(QStringLiteral("Portlane"))) << rig.stored.value(QStringLiteral("Portlane")).toStdString();
    EXPECT_EQ(rig.differ, QStringList{QStringLiteral("01")});
    EXPECT_EQ(rig.peer.askings("01"), 2) << rig.peer.log.join(u'|').toStdString();
    EXPECT_EQ(rig.peer.askings("22"), 3) << rig.peer.log.join(u'|').toStdString();
}

// A firmware text in doubt (whole by its form) is asked once more at once; the first answer comes
// again 2.5 quiet times later (a copy) and is taken as the second asking's, whose own answer is
// still on its way. The next command (slot 5's module name, answered slowly) waits until the line
// has stayed quiet: that answer is dropped as the copy it is, never taken as the module name's
// first answer, and the module name is asked once and stored right.
TEST(ConsoleReaskTest, AnAnswerAfterALateConfirmationNeverMeetsTheNextCommand)
{
    Rig rig;
    const QByteArray firmware = "!00v1.05!01";
    rig.peer.script = [&](const QByteArray &command, int asking) -> QByteArray {
        if (command == "19!fwver 3")
            return firmware;
        if (command == "19!fwver 4") {
            if (asking == 1)
                return firmware;
            rig.peer.writeAfter(5 * kConsoleQuietMs / 2, firmware);
            return {};
        }
        if (command == "19!IDName 5") {
            if (asking == 1)
                rig.peer.writeAfter(3 * kConsoleGapMs, "-1");
            return asking == 1 ? QByteArray() : QByteArray("-1");
        }
        return "-1";
    };
    ASSERT_EQ(rig.ask("403", "19!fwver 3"), ExchangeResult::Replied);
    // The second asking's own answer leaves as soon as the copy has been taken for it.
    rig.onStored = [&](const QString &code) {
        if (code == QLatin1String("404"))
            rig.peer.write(firmware);
    };
    EXPECT_EQ(rig.ask("404", "19!fwver 4"), ExchangeResult::Replied);
    rig.onStored = nullptr;
    EXPECT_EQ(rig.ask("133", "19!IDName 5"), ExchangeResult::Replied);
    rig.settleLong();
    EXPECT_EQ(rig.stored.value(QStringLiteral("404")), QString::fromLatin1(firmware));
    EXPECT_EQ(rig.stored.value(QStringLiteral("133")), QStringLiteral("-1"));
    EXPECT_EQ(rig.peer.askings("19!fwver 4"), 2) << rig.peer.log.join(u'|').toStdString();
    EXPECT_EQ(rig.peer.askings("19!IDName 5"), 1) << rig.peer.log.join(u'|').toStdString();
    EXPECT_TRUE(rig.unfit.isEmpty()) << rig.unfit.join(u'|').toStdString();
}

// A reply and its copy 1.5 quiet times later, while the client's thread stands still in between
// (a process descheduled on a loaded machine): both are on the socket when it next reads, one text
// by the only framing there is. A model name the catalogue does not know is taken as such (the
// protocol's limit); counter settings, whose form shows their end, are not stored from it and
// are asked again.
TEST(ConsoleReaskTest, AReplyAndItsCopyReadTogetherAreTakenAsOneText)
{
    const struct
    {
        const char *code;
        const char *command;
        QByteArray reply;
        QByteArray kept;
        int askings;
    } cases[] = {
        {"128", "19!IDName 0", "34040", "3404034040", 1},
        {"1074", "19!get3580Config 3 2", "2 0 1 002502", "2 0 1 002502", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        Rig rig;
        rig.peer.script = [&](const QByteArray &asked, int asking) -> QByteArray {
            if (asked == c.command && asking == 1) {
                rig.peer.write(c.reply);
                QThread::msleep(kConsoleQuietMs * 3 / 2);
            }
            return c.reply;
        };
        EXPECT_EQ(rig.ask(c.code, c.command), ExchangeResult::Replied);
        rig.settleLong();
        EXPECT_EQ(rig.stored.value(QLatin1String(c.code)), QString::fromLatin1(c.kept));
        EXPECT_EQ(rig.peer.askings(c.command), c.askings) << rig.peer.log.join(u'|').toStdString();
    }
}

// Counter settings of slot 3, all of one fixed form, read channel by channel; a copy of channel
// 2's answer comes alone while channel 5 is asked (a controller that sent it twice, late), and
// channel 5's own answer follows it: alone while nothing is asked, or glued in front of channel
// 6's. The copy is whole by its form and nothing tells it from channel 5's answer when it comes;
// what follows shows that channel 5 got two answers, so neither is kept for it and it is asked
// again. Channel 5 never keeps channel 2's settings.
TEST(ConsoleReaskTest, AnEarlierAnswerTakenForALaterReadOfItsFormIsAskedAgainWhenTheOwnAnswerFollows)
{
    const auto command = [](int ch) { return QByteArray("19!get3580Config 3 ") + QByteArray::number(ch); };
    const auto code = [](int ch) { return QByteArray::number(1072 + ch); };
    const auto answer = [](int ch) { return QByteArray::number(ch % 5) + " 0 1 00250" + QByteArray::number(ch % 3); };
    ASSERT_EQ(fitOf(ReplyForm::CounterConfig, QByteArrayView(answer(5))), ReplyFit::Whole);
    const struct
    {
        const char *name;
        bool gluedToNext;   // channel 5's own answer in front of channel 6's
    } cases[] = {{"its own answer while nothing is asked", false}, {"its own answer in front of the next", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.peer.script = [&](const QByteArray &asked, int asking) -> QByteArray {
            if (asked == command(5) && asking == 1) {
                if (!c.gluedToNext)
                    rig.peer.writeAfter(kConsoleQuietMs / 4, answer(5));
                return answer(2);
            }
            if (asked == command(6) && asking == 1 && c.gluedToNext)
                return answer(5) + answer(6);
            for (int ch = 0; ch < 8; ++ch) {
                if (asked == command(ch))
                    return answer(ch);
            }
            return "-1";
        };
        for (int ch = 2; ch <= 5; ++ch)
            rig.ask(code(ch).constData(), command(ch).constData());
        if (!c.gluedToNext)
            fake::testing::spin(kConsoleQuietMs / 2);
        rig.ask(code(6).constData(), command(6).constData());
        rig.settleLong();
        EXPECT_NE(rig.stored.value(QString::fromLatin1(code(5))), QString::fromLatin1(answer(2)));
        EXPECT_EQ(rig.stored.value(QString::fromLatin1(code(5))), QString::fromLatin1(answer(5)))
            << rig.peer.log.join(u'|').toStdString();
        EXPECT_EQ(rig.stored.value(QString::fromLatin1(code(6))), QString::fromLatin1(answer(6)))
            << rig.peer.log.join(u'|').toStdString();
        EXPECT_EQ(rig.peer.askings(command(5).constData()), 2) << rig.peer.log.join(u'|').toStdString();
    }
}

// Texts that are two answers are never kept as one: a firmware text with the tail of another
// reply in front of its frame, and a count whose every answer is followed by its copy past the
// quiet time, within the gap (each asking's answer and copy read as one text "44"). What is kept is the
// controller's one answer, or nothing, with a line.
TEST(ConsoleReaskTest, ATextMadeOfTwoAnswersIsNeverKept)
{
    const struct
    {
        const char *name;
        const char *code;
        const char *command;
        std::function<void(ScriptedConsole &, int asking)> answer;
        const char *kept;   // nullptr: nothing
    } cases[] = {
        {"firmware with a tail in front of its frame", "400", "19!fwver 0",
         [](ScriptedConsole &p, int asking) { p.write(asking == 1 ? "SE!00v1.05!01" : "!00v1.05!01"); },
         "!00v1.05!01"},
        {"a count and its copy at every asking", "GetFilter", "19!get_filter_n",
         [](ScriptedConsole &p, int) {
             p.write("4");
             p.writeAfter(5 * kConsoleQuietMs / 4, "4");
         },
         nullptr},
        // A copy of the reply before with the count behind it (unfit: asked again), then, in
        // turn, a copy of that count in front of the second asking's own.
        {"a count behind a copy, then its own copy in front of the second", "GetFilter", "19!get_filter_n",
         [](ScriptedConsole &p, int asking) { p.write(asking == 1 ? "3517-SE4" : "44"); }, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.peer.script = [&](const QByteArray &command, int asking) -> QByteArray {
            if (command == c.command)
                c.answer(rig.peer, asking);
            else if (command == "19!IDName 0")
                return "3517-SE";
            else
                return "-1";
            return {};
        };
        ASSERT_EQ(rig.ask("128", "19!IDName 0"), ExchangeResult::Replied);
        rig.ask(c.code, c.command);
        rig.settleLong();
        rig.ask("129", "19!IDName 1");
        rig.settleLong();
        EXPECT_EQ(rig.stored.value(QLatin1String(c.code)), c.kept ? QString::fromLatin1(c.kept) : QString())
            << rig.peer.log.join(u'|').toStdString();
        EXPECT_EQ(rig.stored.value(QStringLiteral("128")), QStringLiteral("3517-SE"));
        EXPECT_LE(rig.peer.askings(c.command), 3) << rig.peer.log.join(u'|').toStdString();
    }
}

} // namespace

// A read whose first answer did not fit is asked again, and the link falls silent right then: the
// second asking waited its whole limit with nothing heard, so it counts towards the silence. After
// it and one more request left unanswered, the flow's next request ends at once, unsent.
TEST(ConsoleReaskTest, ASecondAskingLeftUnansweredCountsTowardsTheSilence)
{
    Rig rig;
    rig.abort.setDefaultLimitMs(300);
    rig.peer.script = [](const QByteArray &command, int asking) -> QByteArray {
        return command == "19!TCPIPLibDate" && asking == 1 ? QByteArray("Aug 2x") : QByteArray();
    };
    rig.abort.enterFlow();
    EXPECT_EQ(rig.ask("516", "19!TCPIPLibDate"), ExchangeResult::TimedOut);
    EXPECT_EQ(rig.ask("514", "19!ModbusLibDate"), ExchangeResult::TimedOut);
    EXPECT_EQ(rig.ask("133", "19!IDName 5"), ExchangeResult::TimedOut);
    EXPECT_EQ(rig.peer.askings("19!TCPIPLibDate"), 2) << rig.peer.log.join(u'|').toStdString();
    EXPECT_EQ(rig.peer.askings("19!IDName 5"), 0) << rig.peer.log.join(u'|').toStdString();
    rig.abort.leaveFlow();
}

// A module name taken by the quiet time ("34017" may go on as "34017D"), then the next slot's
// name asked twice for that doubt, its second asking refused: the doubt is never settled, so the
// first name is void and asked again. Its new answer may begin with a late answer of the refused
// read and is confirmed by one more asking; the name kept is the controller's, the refused slot
// keeps nothing, and no request goes out more than twice.
TEST(ConsoleReaskTest, ANameVoidedByARefusedConfirmationIsAskedAgainAndKeptWhole)
{
    Rig rig;
    rig.peer.script = [&](const QByteArray &command, int asking) -> QByteArray {
        if (command == "19!IDName 0")
            return "34017";
        if (command == "19!IDName 1")
            return asking == 2 ? "-1" : "3556";
        return "-1";
    };
    EXPECT_EQ(rig.ask("128", "19!IDName 0"), ExchangeResult::Replied);
    EXPECT_EQ(rig.ask("129", "19!IDName 1"), ExchangeResult::BadReply);
    rig.settleLong();
    EXPECT_EQ(rig.stored.value(QStringLiteral("128")), QStringLiteral("34017"));
    EXPECT_FALSE(rig.stored.contains(QStringLiteral("129")));
    // The first asking, then the voided read's own two.
    EXPECT_EQ(rig.peer.askings("19!IDName 0"), 3) << rig.peer.log.join(u'|').toStdString();
    EXPECT_EQ(rig.peer.askings("19!IDName 1"), 2) << rig.peer.log.join(u'|').toStdString();
    EXPECT_TRUE(rig.differ.isEmpty()) << rig.differ.join(u'|').toStdString();
}
