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
        f.core->abort.setDefaultLimitMs(3000);
        EXPECT_TRUE(server.listenUdp(QHostAddress(QStringLiteral("127.0.0.1"))));
        maintenance::LinkSettings settings;
        settings.localAddress = QHostAddress(QHostAddress::LocalHost);
        settings.localPort = 0;
        settings.remotePort = server.udpPort();
        settings.udpReplyMs = 200;
        settings.upload.afterLoadMs = 20;
        settings.upload.promptPollMs = 400;
        settings.upload.promptPollPauseMs = 20;
        w = std::make_unique<UpdateFirmwareWindow>(*f.core, settings);
        w->show();
        w->txtConnIP()->setText(QStringLiteral("127.0.0.1"));
        w->cmdConnect()->click();
        EXPECT_TRUE(w->isConnected());
        // What the progress window shows when the file list is asked again after the upload.
        QObject::connect(&os, &fake::FakeOsState::commandReceived, w.get(), [this](const QByteArray &line) {
            if (auto *p = progress(); p && line == "dir")
                resultShown = p->lbFrom()->text();
        });
    }
    ~UploadWindow() override { server.close(); }

    void choose(const QString &name, int size)
    {
        QFile file(QDir(f.programFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'u'));
        file.close();
        w->File1_Click(name);
    }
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
    QObject::connect(&blocks(), &fake::FakeOsUpload::blockReceived, w.get(), [&](int index, int) {
        UpdatingFirmwareWindow *p = progress();
        ASSERT_TRUE(p);
        if (index == 0)
            loaded = p->lbFrom()->text();
        p->Timer1_Timer();
        percents << p->lbPercent()->text();
        bars << p->prgUpload()->value();
    });
    w->cmdUpload()->click();

    EXPECT_EQ(loaded, QStringLiteral("Uploading %1, Size: 1024 bytes.")
                          .arg(QDir(f.programFolder()).filePath(QStringLiteral("APP.EXE"))));
    EXPECT_EQ(percents, (QStringList{QStringLiteral(" %"), QStringLiteral("25 %"), QStringLiteral("50 %"),
                                     QStringLiteral("75 %"), QStringLiteral("100 %")}));
    EXPECT_EQ(bars, (QList<int>{0, 25, 50, 75, 100}));
    EXPECT_EQ(resultShown, QStringLiteral("Upload finished, upload totally 5 blocks."));
    // The window has closed; the file list shows the new file.
    EXPECT_EQ(progress(), nullptr);
    ASSERT_NE(w->MSFlexGrid1()->item(1, 1), nullptr);
    EXPECT_EQ(w->MSFlexGrid1()->item(1, 1)->text(), QStringLiteral("APP.EXE"));
    EXPECT_EQ(w->MSFlexGrid1()->item(1, 2)->text(), QStringLiteral("1024"));
}

TEST_F(UploadWindow, CancelStopsTheUploadAndTheTimer)
{
    choose(QStringLiteral("APP.EXE"), 1024);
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
    EXPECT_EQ(blocks().blocksReceived, 2);
    EXPECT_TRUE(blocks().stored.isEmpty());
}

TEST_F(UploadWindow, EscapeDuringLoadCancelsBeforeAnyBlock)
{
    choose(QStringLiteral("APP.EXE"), 300);
    QObject::connect(&os, &fake::FakeOsState::commandReceived, w.get(), [&](const QByteArray &line) {
        if (line == "load")
            progress()->reject();
    });
    w->cmdUpload()->click();
    EXPECT_EQ(resultShown, QStringLiteral("Upload cancel"));
    EXPECT_EQ(blocks().blocksReceived, 0);
}

TEST_F(UploadWindow, AFailedUploadStaysOnScreenUntilTheUserClosesIt)
{
    // An empty file sends no block; its result must still be read by the user.
    choose(QStringLiteral("EMPTY.EXE"), 0);
    QString shown;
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
    EXPECT_EQ(shown, maintenance::upload_text::kEmptyFile);
    EXPECT_EQ(progress(), nullptr);
    EXPECT_EQ(blocks().blocksReceived, 0);
}

} // namespace
