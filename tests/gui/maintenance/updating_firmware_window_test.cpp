// frmUpdatingFirmware, opened by the maintenance window's Upload, against the fake controller OS
// over UDP on 127.0.0.1 (ephemeral ports).
#include "gui/maintenance/update_firmware_window.h"
#include "gui/maintenance/updating_firmware_window.h"

#include "fake_controller/fake_os_server.h"
#include "fake_controller/fake_os_state.h"
#include "fake_controller/fake_os_upload.h"
#include "core/maintenance/block_upload.h"
#include "support/core_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace rigwell;
using gui::maintenance::UpdateFirmwareWindow;
using gui::maintenance::UpdatingFirmwareWindow;

namespace {

class UploadWindow : public ::testing::Test
{
protected:
    UploadWindow()
    {
        f.core->language.ReCoverEnglishINI();
        f.core->language.bindRememberedLanguage();
        // A three-second abort limit caps every wait, so a stuck exchange fails instead of
        // hanging.
        f.core->abort.setDefaultLimitMs(3000);
        EXPECT_TRUE(server.listenUdp(QHostAddress(QStringLiteral("127.0.0.1"))));
        maintenance::LinkSettings settings;
        settings.localAddress = QHostAddress(QHostAddress::LocalHost);
        // Local port 0 takes an ephemeral port, so concurrent runs do not collide.
        settings.localPort = 0;
        settings.remotePort = server.udpPort();
        // The short reply, load and prompt-poll timings keep each upload within a fraction of a
        // second.
        settings.udpReplyMs = 200;
        settings.upload.afterLoadMs = 20;
        settings.upload.promptPollMs = 400;
        settings.upload.promptPollPauseMs = 20;
        w = std::make_unique<UpdateFirmwareWindow>(*f.core, settings);
        w->show();
        w->txtConnIP()->setText(QStringLiteral("127.0.0.1"));
        // Connecting here means every test starts with a live link. isConnected confirms it.
        w->cmdConnect()->click();
        EXPECT_TRUE(w->isConnected());
        // What the progress window shows when the file list is asked again after the upload.
        QObject::connect(&os, &fake::FakeOsState::commandReceived, w.get(), [this](const QByteArray &line) {
            // The progress window exists only while an upload runs. A "dir" that comes after it
            // has closed records nothing.
            if (auto *p = progress(); p && line == "dir")
                resultShown = p->lbFrom()->text();
        });
    }
    // The server is closed explicitly, before the members are destroyed.
    ~UploadWindow() override { server.close(); }

    // The file is written straight into the program folder. No Firmware folder exists here, so
    // that is the chooser's folder and the bare name is enough to select it.
    void choose(const QString &name, int size)
    {
        QFile file(QDir(f.programFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'u'));
        file.close();
        w->File1_Click(name);
    }
    // Returns null once the progress window has closed and been removed from the maintenance
    // window's children.
    UpdatingFirmwareWindow *progress() const { return w->findChild<UpdatingFirmwareWindow *>(); }
    fake::FakeOsUpload &blocks() { return server.upload(); }

    rigwell::testing::CoreFixture f;
    fake::FakeOsState os;
    fake::FakeOsServer server{os};
    std::unique_ptr<UpdateFirmwareWindow> w;
    QString resultShown;
};

TEST_F(UploadWindow, ShowsTheFileThenTheProgressThenTheResult)
{
    choose(QStringLiteral("APP.EXE"), 1024);   // the header and 4 data blocks
    QString loaded;
    QStringList percents;
    QList<int> bars;
    // The fake reports each block as it arrives. Index 0 is the header, which carries no data.
    QObject::connect(&blocks(), &fake::FakeOsUpload::blockReceived, w.get(), [&](int index, int) {
        UpdatingFirmwareWindow *p = progress();
        ASSERT_TRUE(p);
        if (index == 0)
            loaded = p->lbFrom()->text();
        // The timer slot is called directly, so the label and bar are refreshed at each block
        // rather than on the timer's interval.
        p->Timer1_Timer();
        percents << p->lbPercent()->text();
        bars << p->prgUpload()->value();
    });
    // The click returns only after the upload and the list refresh are done, because the checks
    // below run right after it.
    w->cmdUpload()->click();

    EXPECT_EQ(loaded, QStringLiteral("Uploading %1, Size: 1024 bytes.")
                          .arg(QDir(f.programFolder()).filePath(QStringLiteral("APP.EXE"))));
    // The header gives " %" with no number. After that, each of the 4 data blocks adds 25, so
    // block k shows k × 25 %, up to 100 % at block 4.
    EXPECT_EQ(percents, (QStringList{QStringLiteral(" %"), QStringLiteral("25 %"), QStringLiteral("50 %"),
                                     QStringLiteral("75 %"), QStringLiteral("100 %")}));
    EXPECT_EQ(bars, (QList<int>{0, 25, 50, 75, 100}));
    EXPECT_EQ(resultShown, QStringLiteral("Upload finished, upload totally 5 blocks."));
    // The window has closed; the file list shows the new file.
    EXPECT_EQ(progress(), nullptr);
    // Row 1 of the list holds the uploaded file's name and size, taken from the "dir" asked after
    // the upload.
    ASSERT_NE(w->MSFlexGrid1()->item(1, 1), nullptr);
    EXPECT_EQ(w->MSFlexGrid1()->item(1, 1)->text(), QStringLiteral("APP.EXE"));
    EXPECT_EQ(w->MSFlexGrid1()->item(1, 2)->text(), QStringLiteral("1024"));
}

TEST_F(UploadWindow, CancelStopsTheUploadAndTheTimer)
{
    choose(QStringLiteral("APP.EXE"), 1024);
    // The flag starts true, so reading false proves the timer was stopped by the cancel.
    bool timerRan = true;
    QObject::connect(&blocks(), &fake::FakeOsUpload::blockReceived, w.get(), [&](int index, int) {
        if (index == 1) {
            progress()->CancelButton()->click();
            timerRan = progress()->Timer1()->isActive();
        }
    });
    w->cmdUpload()->click();
    EXPECT_FALSE(timerRan);
    EXPECT_EQ(resultShown, QStringLiteral("Upload cancel"));
    // Two blocks arrive, the header and block 1, before the cancel takes effect. The fake stores
    // nothing from an upload that was cut off.
    EXPECT_EQ(blocks().blocksReceived, 2);
    EXPECT_TRUE(blocks().stored.isEmpty());
}

TEST_F(UploadWindow, ClosingItMidUploadSendsNothingMoreAndClosesTheLink)
{
    // Escape while "load" waits, or the window's frame while a block waits for its answer.
    const struct
    {
        const char *when;
        // For the "load" case, -1 + 1 = 0 blocks are expected. For "block 1", two blocks are
        // expected: the header and block 1.
        int blocksBefore;   // -1: on the "load" command
        bool escape;
    } cases[] = {{"load", -1, true}, {"block 1", 1, false}};
    choose(QStringLiteral("APP.EXE"), 1024);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        ASSERT_TRUE(w->isConnected());
        const int blocksBefore = blocks().blocksReceived;
        // The command count is noted first, so only the commands sent in this iteration are
        // compared.
        const qsizetype from = os.commands.size();
        // Both connections below use this object as their context, so resetting it drops them
        // before the next case. Otherwise the first case's handlers would fire again.
        auto context = std::make_unique<QObject>();
        // reject() stands for Escape, and close() stands for the window frame's close button.
        const auto close = [&] { c.escape ? progress()->reject() : void(progress()->close()); };
        QObject::connect(&os, &fake::FakeOsState::commandReceived, context.get(), [&](const QByteArray &line) {
            if (line == "load" && c.blocksBefore < 0)
                close();
        });
        QObject::connect(&blocks(), &fake::FakeOsUpload::blockReceived, context.get(), [&](int index, int) {
            if (index == c.blocksBefore)
                close();
        });
        w->cmdUpload()->click();
        // The wait gives any late block, poll or list request time to arrive, so its absence is
        // meaningful.
        QTest::qWait(500);
        EXPECT_EQ(progress(), nullptr);
        // No further block, no prompt poll, no list.
        EXPECT_EQ(os.commands.mid(from), (QList<QByteArray>{"dir", "load"}));
        EXPECT_EQ(blocks().blocksReceived - blocksBefore, c.blocksBefore + 1);
        EXPECT_TRUE(blocks().stored.isEmpty());
        // Closing mid-upload also drops the link, and the connect button is enabled again.
        EXPECT_FALSE(w->isConnected());
        EXPECT_TRUE(w->cmdConnect()->isEnabled());
        EXPECT_TRUE(f.prompter.prompts().isEmpty()) << qPrintable(f.prompter.messageTexts().join(u'|'));
        // The window connects again as usual.
        context.reset();
        // Reconnecting leaves the next case starting from a connected window, as the assertion at
        // the top of the loop requires.
        w->cmdConnect()->click();
    }
    EXPECT_TRUE(w->isConnected());
}

TEST_F(UploadWindow, AFailedUploadStaysOnScreenUntilTheUserClosesIt)
{
    // An empty file sends no block; its result must still be read by the user.
    choose(QStringLiteral("EMPTY.EXE"), 0);
    QString shown;
    // The timer plays the user: it acts only once the button reads "Close". On that first tick it
    // records the text. On a later tick it checks that the window is still up and then clicks.
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, w.get(), [&] {
        UpdatingFirmwareWindow *p = progress();
        if (!p || p->CancelButton()->text() != QStringLiteral("Close"))
            return;
        // Still open a while after the upload ended.
        if (shown.isEmpty()) {
            shown = p->lbFrom()->text();
            return;
        }
        EXPECT_TRUE(p->isVisible());
        p->CancelButton()->click();
    });
    user.start();
    w->cmdUpload()->click();
    // The result text is the empty-file message, not a block count.
    EXPECT_EQ(shown, maintenance::upload_text::kEmptyFile);
    EXPECT_EQ(progress(), nullptr);
    EXPECT_EQ(blocks().blocksReceived, 0);
}

} // namespace
