/*
 * Exercises the small platform services through real folders and doubles. These are a folder
 * writability probe, natural sorting of serial port names, a fixed port list served from a
 * pseudo-terminal pair, and starting a companion program from a subfolder of the program folder.
 * The scripted prompter that answers dialogs from queues and records them is covered too, as are
 * the fake and system clocks. CompanionLauncherTest roots an AppPaths at its temporary folder and
 * hands it to the launcher, so companions are looked up there.
 */
#include "core/platform/clock.h"
#include "core/platform/program_launcher.h"
#include "support/platform_doubles.h"
#include "support/scripted_prompter.h"
#include "core/platform/serial_ports.h"
#include "core/platform/wait.h"
#include "core/platform/writability_probe.h"

#include "support/pty_pair.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace rigwell::platform;

namespace {

TEST(WritabilityProbe, CreatesAndRemovesAProbeFile)
{
    QTemporaryDir dir;
    const FolderWritabilityProbe probe;
    EXPECT_TRUE(probe.canWrite(dir.path()));
    // The probe file must be gone afterwards, hidden entries included.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());

    EXPECT_FALSE(probe.canWrite(dir.filePath("missing")));
    QFile file(dir.filePath("plain-file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A missing folder and a path that is a plain file both count as not writable.
    EXPECT_FALSE(probe.canWrite(file.fileName()));   // a file where the folder should be
}

TEST(WritabilityProbe, ReadOnlyFolderIsNotWritable)
{
    // Root ignores the owner's permission bits, so the check cannot fail for it and the test is
    // skipped.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes to read-only folders";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_FALSE(FolderWritabilityProbe().canWrite(dir.path()));
    // Write permission is given back so QTemporaryDir can remove the folder when it is destroyed.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(WritabilityProbe, MessageNamesTheFolder)
{
    EXPECT_EQ(notWritableMessage("/opt/rigwell"),
              "RigwellConsole cannot write to its folder /opt/rigwell. Start it from a folder you "
              "may write to.");
    EXPECT_FALSE(FixedWritabilityProbe(false).canWrite("/tmp"));
}

TEST(SerialPorts, SortsNaturally)
{
    // Runs of digits compare by value and letters compare as text, so ttyS2 sorts before ttyS10
    // and ACM before S before USB.
    EXPECT_EQ(sortedNaturally({"ttyS10", "ttyUSB0", "ttyS2", "ttyACM1", "ttyS0", "ttyS1",
                               "ttyUSB10", "ttyUSB9"}),
              QStringList({"ttyACM1", "ttyS0", "ttyS1", "ttyS2", "ttyS10", "ttyUSB0", "ttyUSB9",
                           "ttyUSB10"}));
    EXPECT_TRUE(naturalLess("ttyS02", "ttyS10"));
    EXPECT_TRUE(naturalLess("ttyS", "ttyS0"));
    EXPECT_FALSE(naturalLess("ttyS0", "ttyS0"));
    // A 21-digit run must still rank above a 20-digit one, so runs are compared without reading
    // them into a fixed-size integer.
    EXPECT_TRUE(naturalLess("a99999999999999999999", "a100000000000000000000"));   // no overflow
}

TEST(SerialPorts, SystemListIsSorted)
{
    const QStringList names = SystemSerialPorts().portNames();
    // Whatever ports the machine has, none included, the list must already be in natural order.
    EXPECT_EQ(names, sortedNaturally(names));
}

TEST(SerialPorts, FixedListServesPtyPathsThatOpen)
{
    rigwell::testing::PtyPair pair;
    ASSERT_TRUE(pair.start());
    // The two ends are given in reverse order and must come back sorted.
    FixedSerialPorts ports({pair.endB(), pair.endA()});
    const QStringList names = ports.portNames();
    ASSERT_EQ(names, QStringList({pair.endA(), pair.endB()}));

    QSerialPort port;
    port.setPortName(names.first());
    // Opening the first name shows that the served path is a usable serial device.
    EXPECT_TRUE(port.open(QIODevice::ReadWrite)) << qPrintable(port.errorString());
}

class CompanionLauncherTest : public ::testing::Test
{
protected:
    // A companion that leaves a file "started" in the folder it runs in.
    void addCompanion(const QString &relative, bool executable = true)
    {
        const QString file = m_dir.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile script(file);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes "started" into its working directory, so finding the file in the
        // companion's folder shows the launcher started it there.
        script.write("#!/bin/sh\ntouch started\n");
        script.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        ASSERT_TRUE(QFile::setPermissions(file, permissions));
    }
    bool sawStart(const QString &folder)
    {
        AbortToken abort;
        // The process starts asynchronously, so this polls up to 200 times with 25 ms pauses,
        // about five seconds, before giving up.
        for (int i = 0; i < 200 && !QFile::exists(m_dir.filePath(folder + "/started")); ++i)
            pause(abort, 25);
        return QFile::exists(m_dir.filePath(folder + "/started"));
    }

    QTemporaryDir m_dir;
    // m_dir is declared before m_paths and m_launcher, so it exists when they are built from its
    // path.
    AppPaths m_paths{m_dir.path()};
    CompanionLauncher m_launcher{m_paths};
};

TEST_F(CompanionLauncherTest, StartsTheProgramInItsFolder)
{
    addCompanion("Finderly/Finderly");
    // A companion name is looked up as a folder of that name holding a program of the same name.
    EXPECT_TRUE(m_launcher.startCompanion("Finderly"));
    EXPECT_TRUE(sawStart("Finderly"));
}

TEST_F(CompanionLauncherTest, TriesExeAndAnyCase)
{
    // The lookup ignores case and also tries the name with an .EXE ending.
    addCompanion("rtuprobe/RTUPROBE.EXE");
    EXPECT_TRUE(m_launcher.startCompanion("RtuProbe"));
    EXPECT_TRUE(sawStart("rtuprobe"));
}

TEST_F(CompanionLauncherTest, ReportsWhatCannotStart)
{
    addCompanion("TcpProbe/TcpProbe", false);
    addCompanion("Finderly/Finderly");
    // A program that is not executable, a missing name, a name containing ".." and an empty name
    // all give false.
    EXPECT_FALSE(m_launcher.startCompanion("TcpProbe"));   // not executable
    EXPECT_FALSE(m_launcher.startCompanion("Missing"));
    EXPECT_FALSE(m_launcher.startCompanion("../Finderly"));
    EXPECT_FALSE(m_launcher.startCompanion(""));
}

TEST(ScriptedPrompter, AnswersFromTheQueueAndRecords)
{
    ScriptedPrompter prompter;
    prompter.queueAnswer(MessageAnswer::No);
    prompter.queueInput(QStringLiteral("500"));
    prompter.queueFile(QStringLiteral("/tmp/x.txt"));

    // Answers, input texts and file names wait in separate queues; an information box is recorded
    // but takes nothing from them.
    prompter.information("Saved.");   // OK boxes take no answer
    EXPECT_EQ(prompter.question("Reset I/O update time?", "RigwellConsole"), MessageAnswer::No);
    EXPECT_EQ(prompter.inputText("", "Enter interval", "1000"), QStringLiteral("500"));
    const FileDialogRequest save{"Save", "/tmp", "Text (*.txt)", "x.txt", ""};
    EXPECT_EQ(prompter.saveFileName(save), QStringLiteral("/tmp/x.txt"));
    EXPECT_EQ(prompter.unanswered(), 0);

    // Nothing queued: dismissed.
    EXPECT_EQ(prompter.question("Go on?", {}, MessageButtons::YesNoCancel), MessageAnswer::Cancel);
    EXPECT_EQ(prompter.question("Go on?"), MessageAnswer::No);
    EXPECT_EQ(prompter.inputText("", "Alias", ""), std::nullopt);
    EXPECT_EQ(prompter.openFileName({}), std::nullopt);
    EXPECT_EQ(prompter.unanswered(), 4);

    // Every prompt is recorded in order, the information box included, which makes eight.
    ASSERT_EQ(prompter.prompts().size(), 8);
    const auto &question = prompter.prompts()[1];
    EXPECT_EQ(question.kind, ScriptedPrompter::Kind::Message);
    EXPECT_EQ(question.icon, MessageIcon::Question);
    // A question with no buttons given offers Yes and No.
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(question.title, "RigwellConsole");
    EXPECT_EQ(prompter.prompts()[2].defaultText, "1000");
    EXPECT_EQ(prompter.prompts()[3].kind, ScriptedPrompter::Kind::SaveFile);
    EXPECT_EQ(prompter.prompts()[3].file.proposedName, "x.txt");
    // messageTexts lists only message boxes and leaves out the input and file prompts.
    EXPECT_EQ(prompter.messageTexts(),
              QStringList({"Saved.", "Reset I/O update time?", "Go on?", "Go on?"}));
}

TEST(Clock, FakeClockGivesTheStatusTime)
{
    FakeClock clock(QDateTime(QDate(2026, 8, 28), QTime(7, 5, 9)));
    EXPECT_EQ(clock.timeOfDayText(), "07:05:09");
    // Advancing by one hour and 1.5 seconds moves 07:05:09 to 08:05:10, since the text drops the
    // fraction of a second.
    clock.advanceMs(3'600'000 + 1500);
    EXPECT_EQ(clock.timeOfDayText(), "08:05:10");
    EXPECT_EQ(SystemClock().now().date(), QDate::currentDate());
}

} // namespace
