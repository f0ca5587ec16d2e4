#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QToolBar>

#include <array>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QToolButton;

namespace rigwell::gui {

// The main window's toolbar `Toolbar`: 17 positions (1-based), the even ones separators; buttons
// are dispatched by their keys, never by position. Pictures come from the image list
// ImageListToolBar by 1-based index. The status frame fmeStatus with the status box txtStatus
// sits in the toolbar's row at its right.
class MainToolbar : public QToolBar
{
    Q_OBJECT
public:
    static constexpr int kPositions = 17;
    static constexpr int kLoad = 1, kSave = 3, kRecover = 5, kMonitor = 7, kLog = 9, kScale = 11,
                         kTrend = 13, kHelp = 15, kExit = 17;
    // Pictures the program sets (ImageListToolBar).
    static constexpr int kPictureLogOff = 5, kPictureLogOn = 6, kPictureScaleDecimal = 7,
                         kPictureScaleHex = 8, kPictureScaleValue = 9, kPictureMonitorStopped = 10,
                         kPictureMonitorRunning = 11;
    static constexpr int kPictureCount = 13;
    // Where the status frame starts (twips) before the layout step moves it clear of the buttons.
    static constexpr int kStatusLeft = 8085, kStatusWidth = 4275;

    explicit MainToolbar(QWidget *parent = nullptr);

    // Null for separators and positions outside 1 to 17.
    QToolButton *button(int position) const;
    QString key(int position) const;
    int positionOfKey(const QString &key) const;

    // The whole caption; a button shows it cut with "…" where the buttons would otherwise reach
    // the status frame (fitCaptions), the whole caption then leading its tool tip.
    QString caption(int position) const;
    void setCaption(int position, const QString &text);
    int picture(int position) const;
    void setPicture(int position, int picture);
    bool isButtonEnabled(int position) const;
    void setButtonEnabled(int position, bool enabled);

    // The drop-down menu of a button (null when it has none) and the key of each entry.
    QMenu *buttonMenu(int position) const;
    // An entry of a button's menu by its key (null when there is none), and its enabled state.
    QAction *buttonMenuEntry(int position, const QString &key) const;
    void setButtonMenuEntryEnabled(int position, const QString &key, bool enabled);

    QGroupBox *fmeStatus() const { return m_fmeStatus; }
    QLabel *txtStatus() const { return m_txtStatus; }

    static QPixmap imageListPicture(int picture);

protected:
    void changeEvent(QEvent *event) override;

signals:
    void buttonClicked(const QString &key);
    void buttonMenuClicked(const QString &key);

private:
    struct Position
    {
        QString key;
        QToolButton *button = nullptr;
        QMenu *menu = nullptr;
        int picture = 0;
        QString caption; // whole
        QString hint;    // the button's own tool tip
    };
    void addButton(int position, const QString &key, const QString &caption,
                   const QString &toolTip, int picture,
                   const QList<std::pair<QString, QString>> &entries);
    void addSeparatorAt(int position);
    const Position *at(int position) const;
    // Cuts the captions to one width, the widest that keeps the buttons left of the status
    // frame's place, whatever the language file gives them.
    void fitCaptions();
    void showCaption(const Position &p, int room) const;

    std::array<Position, kPositions + 1> m_positions{}; // index 0 unused
    QGroupBox *m_fmeStatus = nullptr;
    QLabel *m_txtStatus = nullptr;
};

} // namespace rigwell::gui
