#include "gui/maintenance/updating_firmware_window.h"

#include "core/maintenance/block_upload.h"
#include "core/maintenance/kelvix_api.h"
#include "gui/widgets/named_widget.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace rigwell::gui::maintenance {

namespace mnt = rigwell::maintenance;

UpdatingFirmwareWindow::UpdatingFirmwareWindow(mnt::KelvixAPI &client, const QString &selectedFile,
                                               std::function<void()> refreshFileList, QWidget *parent)
    : QDialog(parent),
      m_client(client),
      m_selectedFile(selectedFile),
      m_refreshFileList(std::move(refreshFileList)),
      m_lbFrom(named<QLabel>(this, QStringLiteral("lbFrom"))),
      m_lbPercent(named<QLabel>(this, QStringLiteral("lbPercent"))),
      m_prgUpload(named<QProgressBar>(this, QStringLiteral("prgUpload"))),
      m_cancelButton(named<QPushButton>(this, QStringLiteral("CancelButton"))),
      m_timer1(new QTimer(this))
{
    setObjectName(QStringLiteral("frmUpdatingFirmware"));
    setWindowTitle(QStringLiteral("Uploading"));
    setModal(true);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(20);
    m_lbFrom->setWordWrap(true);
    m_prgUpload->setRange(0, 100);
    m_prgUpload->setTextVisible(false);
    m_cancelButton->setText(QStringLiteral("Cancel"));
    m_cancelButton->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lbFrom);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_prgUpload, 1);
    bar->addWidget(m_lbPercent);
    layout->addLayout(bar);
    layout->addWidget(m_cancelButton, 0, Qt::AlignRight);
    resize(480, 140);

    connect(m_cancelButton, &QPushButton::clicked, this, &UpdatingFirmwareWindow::CancelButton_Click);
    connect(m_timer1, &QTimer::timeout, this, &UpdatingFirmwareWindow::Timer1_Timer);
    Form_Load();
}

void UpdatingFirmwareWindow::Form_Load()
{
    m_lbFrom->setText(mnt::uploadingText(m_selectedFile, QFileInfo(m_selectedFile).size()));
    m_prgUpload->setValue(0);
    m_client.setCurrentBlock(0);
    m_client.setTotalBlock(0);
    m_lbPercent->setText(QStringLiteral("0 %"));
    m_timer1->start();
}

void UpdatingFirmwareWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // The upload runs once the window is on screen, so its timer and Cancel work meanwhile.
    QTimer::singleShot(0, this, &UpdatingFirmwareWindow::Form_Activate);
}

void UpdatingFirmwareWindow::Form_Activate()
{
    if (m_cancelled) {
        m_timer1->stop();
        m_lbFrom->setText(mnt::upload_text::kCancel);
        accept();
        return;
    }
    m_uploading = true;
    const QString result = m_client.UpLoadFile(m_selectedFile);
    m_uploading = false;
    m_lbFrom->setText(QString(result).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_timer1->stop();
    // After a close the link is gone: there is no list to ask for.
    if (!m_closed && QFileInfo(m_selectedFile).size() != 0 && m_refreshFileList)
        m_refreshFileList();
    // The owner closed meanwhile: nobody is left to read a result.
    if (m_cancelled || m_client.isStopped() || mnt::upload_text::isFinished(result)) {
        accept();
        return;
    }
    // A failure stays on screen until the user has read it and closes the window.
    m_failed = true;
    m_cancelButton->setText(QStringLiteral("Close"));
}

void UpdatingFirmwareWindow::Timer1_Timer()
{
    const double ratio = mnt::uploadRatio(m_client.CurrentBlock(), m_client.TotalBlock());
    m_prgUpload->setValue(int(std::lround(ratio * 100.0)));
    m_lbPercent->setText(mnt::percentText(ratio));
    if (ratio == 1.0)
        m_timer1->stop();
}

void UpdatingFirmwareWindow::CancelButton_Click()
{
    if (m_failed) {
        accept();
        return;
    }
    m_timer1->stop();
    m_cancelled = true;
    m_client.CancelUpload();
}

void UpdatingFirmwareWindow::reject()
{
    // Escape or the frame during the upload end it at once and close the link; the window
    // closes when the upload has returned.
    if (m_uploading) {
        m_timer1->stop();
        m_cancelled = true;
        m_closed = true;
        m_client.AbortUpload();
        return;
    }
    m_cancelled = true;
    QDialog::reject();
}

} // namespace rigwell::gui::maintenance
