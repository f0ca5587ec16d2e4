#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace rigwell::maintenance {
class KelvixAPI;
}

namespace rigwell::gui::maintenance {

// frmUpdatingFirmware: runs one upload of the chosen file to disk A through the maintenance
// window's client, shows its progress every 20 ms and lets the user cancel it at any moment.
// Cancel ends the upload between blocks and lets the controller come back to its prompt; closing
// the window (Escape or its frame) ends it at once, sends nothing more and closes the link. It
// closes itself when the upload has ended, after the maintenance window's file list was
// refreshed (not for an empty file, not after a close).
class UpdatingFirmwareWindow : public QDialog
{
    Q_OBJECT
public:
    UpdatingFirmwareWindow(rigwell::maintenance::KelvixAPI &client, const QString &selectedFile,
                           std::function<void()> refreshFileList, QWidget *parent = nullptr);

    void CancelButton_Click();
    void Timer1_Timer();
    // Escape and the window's frame: while the upload runs, it ends at once and the link closes
    // (the window closes when the upload has returned).
    void reject() override;
    // True from the start of the upload until it has returned.
    bool isUploading() const { return m_uploading; }

    QLabel *lbFrom() const { return m_lbFrom; }
    QLabel *lbPercent() const { return m_lbPercent; }
    QProgressBar *prgUpload() const { return m_prgUpload; }
    QPushButton *CancelButton() const { return m_cancelButton; }
    QTimer *Timer1() const { return m_timer1; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
    void Form_Activate();

    rigwell::maintenance::KelvixAPI &m_client;
    QString m_selectedFile;
    std::function<void()> m_refreshFileList;
    bool m_started = false;
    bool m_uploading = false;
    bool m_cancelled = false;
    bool m_failed = false;   // the upload ended with a failure the window shows until closed
    bool m_closed = false;   // closed by the user while the upload ran

    QLabel *m_lbFrom;
    QLabel *m_lbPercent;
    QProgressBar *m_prgUpload;
    QPushButton *m_cancelButton;
    QTimer *m_timer1;
};

} // namespace rigwell::gui::maintenance
