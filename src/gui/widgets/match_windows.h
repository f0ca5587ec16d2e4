#pragma once

#include "core/files/match_texts.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

// The three small text windows about modules and recovery. None has controls: each draws its lines
// top to bottom into its client area (a repaint draws them again). The texts come from core
// (core/files/match_texts.h); a window only draws them.

// Slot by slot, the module configured in the controller beside the module it detects. Shown
// modally by its caller; filled when it is made.
class frmMoreInfo_IO_Match_3500E : public QDialog
{
    Q_OBJECT
public:
    explicit frmMoreInfo_IO_Match_3500E(const state::ControllerState &state, QWidget *parent = nullptr);

    const QStringList &lines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_lines;
};

// Why a recovery was refused: the settings file's module beside the controller's, slot by slot.
// Shown modally by the recovery; filled when it is made.
class frmMoreInfo_Config_Match_3500E : public QDialog
{
    Q_OBJECT
public:
    frmMoreInfo_Config_Match_3500E(const CoreContext &ctx, const state::PerSlot<QString> &configModuleName,
                                   QWidget *parent = nullptr);

    const QStringList &lines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_lines;
};

// The progress lines of a running recovery, not modal. It stays open after the recovery until the
// user closes it; closing deletes it, so the next showing starts with empty lines.
class frmMoreInfo_Recovery : public QWidget
{
    Q_OBJECT
public:
    explicit frmMoreInfo_Recovery(QWidget *parent = nullptr);

    // Stores `text` as progress line `line` and redraws; false (nothing stored) for a line outside
    // 0 to 20. Line 20 is kept but not shown.
    bool PrintInfo(int line, const QString &text);
    // A new recovery starts: lines 0 to 19 empty, so nothing of an earlier run reads as this one's.
    void startRun();
    // What the window shows, top to bottom ("Recover progress:" and lines 0 to 19).
    QStringList lines() const { return m_progress.shownLines(); }
    const files::RecoveryProgress &progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    files::RecoveryProgress m_progress;
};

} // namespace rigwell::gui
