/*
 * Builds the toolbar: buttons at the odd positions 1 to 17 and separators at the even ones, with
 * each position's state in the 1-based m_positions array. A button click emits buttonClicked(key)
 * and a drop-down entry emits buttonMenuClicked(its key); these are the keys FrameCommands'
 * dispatchers compare. Accessors go through at(), which turns away out-of-range and separator
 * positions. fitCaptions shortens captions so the buttons stay left of the status frame, and it
 * runs again on a caption change or a font change. Pictures are loaded by index from resource
 * images.
 */
#include "gui/app/main_toolbar.h"

#include "gui/widgets/app_font.h"
#include "gui/widgets/fitted_text.h"
#include "gui/widgets/status_label.h"

#include "gui/widgets/twips.h"
#include "gui/resources/resources.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace rigwell::gui {

namespace {
// Pictures of the buttons that the program never changes.
constexpr int kPictureLoad = 1, kPictureSave = 2, kPictureRecover = 3, kPictureHelp = 4,
              kPictureTrend = 12, kPictureExit = 13;
} // namespace

QPixmap MainToolbar::imageListPicture(int picture)
{
    // Only 1 to kPictureCount are valid; any other index gives a null pixmap and so no icon.
    if (picture < 1 || picture > kPictureCount)
        return {};
    // The number is padded to two digits, so picture 7 loads "toolbar_07.png".
    return ownPicture(QStringLiteral("toolbar_%1.png").arg(picture, 2, 10, QLatin1Char('0')));
}

MainToolbar::MainToolbar(QWidget *parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("Toolbar"));
    setMovable(false);
    setFloatable(false);
    // The 24-pixel base icon is scaled by the display factor, e.g. 1.5 gives 36 by 36.
    setIconSize((QSizeF(24, 24) * displayScale()).toSize());
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    // Each entry pair is a shown caption and then the key that the entry emits.
    addButton(kLoad, QStringLiteral("Load"), QStringLiteral("Load"),
              QStringLiteral("Load configuration file (*.ini)"), kPictureLoad,
              {{QStringLiteral("Default"), QStringLiteral("LoadDefault")},
               {QStringLiteral("File"), QStringLiteral("LoadFile")}});
    // Clearing the slot leaves its button null, which is how at() recognises a separator.
    addSeparatorAt(2);
    addButton(kSave, QStringLiteral("Save"), QStringLiteral("Save"),
              QStringLiteral("Save configuration file (*.ini)"), kPictureSave,
              {{QStringLiteral("Default"), QStringLiteral("SaveDefault")},
               {QStringLiteral("File"), QStringLiteral("SaveFile")}});
    addSeparatorAt(4);
    addButton(kRecover, QStringLiteral("Recover"), QStringLiteral("Recover"),
              QStringLiteral("Recover settings to PAC"), kPictureRecover, {});
    addSeparatorAt(6);
    addButton(kMonitor, QStringLiteral("Monitor"), QStringLiteral("Monitor"),
              QStringLiteral("Monitor"), kPictureMonitorStopped,
              {{QStringLiteral("Timer Interval"), QStringLiteral("MonitorTimeInterval")}});
    addSeparatorAt(8);
    addButton(kLog, QStringLiteral("Log"), QStringLiteral("Log"), QStringLiteral("Log"),
              kPictureLogOff, {{QStringLiteral("Open Log"), QStringLiteral("OpenLog")}});
    addSeparatorAt(10);
    // The starting picture is the Value picture, matching the Value item that the menus check at
    // start.
    addButton(kScale, QStringLiteral("Scale"), QStringLiteral("Scale"), QString(),
              kPictureScaleValue,
              {{QStringLiteral("Value"), QStringLiteral("SubScaleVal")},
               {QStringLiteral("Dec"), QStringLiteral("SubScaleDec")},
               {QStringLiteral("Hex"), QStringLiteral("SubScaleHex")}});
    addSeparatorAt(12);
    addButton(kTrend, QStringLiteral("Trend"), QStringLiteral("Trend"), QString(), kPictureTrend,
              {});
    addSeparatorAt(14);
    addButton(kHelp, QStringLiteral("Help"), QStringLiteral("Help"), QStringLiteral("Help"),
              kPictureHelp,
              {{QStringLiteral("English"), QStringLiteral("Help_English")},
               {QStringLiteral("Chinese (Triditional)"), QStringLiteral("Help_Chinese_Big5")},
               {QStringLiteral("Chinese (Simplifid)"), QStringLiteral("Help_Chinese_GB32")}});
    addSeparatorAt(16);
    addButton(kExit, QStringLiteral("Exit"), QStringLiteral("Exit"), QString(), kPictureExit, {});

    // The status frame is placed by the layout step, not by the toolbar's own layout.
    m_fmeStatus = new QGroupBox(QStringLiteral("Status"), this);
    m_fmeStatus->setObjectName(QStringLiteral("fmeStatus"));
    // Two lines, so a whole status line with its time is read, not its tail; a longer line shows
    // its start and its end, and the whole line is the tool tip.
    m_txtStatus = new StatusLabel(m_fmeStatus);
    m_txtStatus->setObjectName(QStringLiteral("txtStatus"));
    m_txtStatus->setTextFormat(Qt::PlainText);
    m_txtStatus->setWordWrap(true);
    m_txtStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_txtStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_txtStatus->setFrameShape(QFrame::StyledPanel);
    m_txtStatus->setFrameShadow(QFrame::Sunken);
    m_txtStatus->setBackgroundRole(QPalette::Base);
    m_txtStatus->setAutoFillBackground(true);
    m_txtStatus->setMargin(1);
    // The frame is 735 twips high. The label sits 120 twips in from the left and 195 down, and is
    // 300 twips narrower than the frame.
    placeTwips(m_fmeStatus, kStatusLeft, 0, kStatusWidth, 735);
    placeTwips(m_txtStatus, 120, 195, kStatusWidth - 300, 510);
}

void MainToolbar::addButton(int position, const QString &key, const QString &caption,
                            const QString &toolTip, int picture,
                            const QList<std::pair<QString, QString>> &entries)
{
    // The slot is indexed without a check; every call passes one of the kLoad to kExit constants,
    // all within 1 to 17.
    Position &p = m_positions[position];
    p.key = key;
    p.picture = picture;
    p.button = new QToolButton(this);
    p.button->setObjectName(QStringLiteral("Toolbar_%1").arg(key));
    p.caption = caption;
    p.hint = toolTip;
    p.button->setText(caption);
    p.button->setToolTip(toolTip);
    p.button->setIcon(imageListPicture(picture));
    p.button->setIconSize(iconSize());
    p.button->setToolButtonStyle(toolButtonStyle());
    p.button->setAutoRaise(true);
    // A menu is made only when there are entries. MenuButtonPopup keeps the main part of the
    // button as a click and opens the menu from its arrow.
    if (!entries.isEmpty()) {
        p.menu = new QMenu(p.button);
        for (const auto &[entryCaption, entryKey] : entries) {
            QAction *entry = p.menu->addAction(entryCaption);
            // The key goes into the action's data, where buttonMenuEntry later finds it.
            entry->setData(entryKey);
            connect(entry, &QAction::triggered, this,
                    [this, key = entryKey] { emit buttonMenuClicked(key); });
        }
        p.button->setMenu(p.menu);
        p.button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    connect(p.button, &QToolButton::clicked, this, [this, key] { emit buttonClicked(key); });
    addWidget(p.button);
}

void MainToolbar::addSeparatorAt(int position)
{
    m_positions[position] = Position{};
    addSeparator();
}

// Rejects index 0, indexes past 17 and separators, so no accessor ever reaches a null button.
const MainToolbar::Position *MainToolbar::at(int position) const
{
    if (position < 1 || position > kPositions || !m_positions[position].button)
        return nullptr;
    return &m_positions[position];
}

QToolButton *MainToolbar::button(int position) const
{
    const Position *p = at(position);
    return p ? p->button : nullptr;
}

QString MainToolbar::key(int position) const
{
    const Position *p = at(position);
    return p ? p->key : QString();
}

// Returns 0 for an unknown key; 0 is never a button position, so callers can test for it.
int MainToolbar::positionOfKey(const QString &key) const
{
    for (int i = 1; i <= kPositions; ++i) {
        if (m_positions[i].button && m_positions[i].key == key)
            return i;
    }
    return 0;
}

QString MainToolbar::caption(int position) const
{
    const Position *p = at(position);
    return p ? p->caption : QString();
}

void MainToolbar::setCaption(int position, const QString &text)
{
    // A new caption changes the room left for all the others, so every caption is fitted again,
    // not just this one.
    if (!at(position))
        return;
    m_positions[position].caption = text;
    fitCaptions();
}

void MainToolbar::showCaption(const Position &p, int room) const
{
    // A negative room shows the whole caption. If the text is cut, the tool tip leads with the
    // whole caption, e.g. a caption "Recover" cut to "Rec…" gets the tool tip "Recover" with
    // "Recover settings to PAC" on the next line.
    const QString shown = room < 0 ? p.caption : elided(p.caption, p.button->fontMetrics(), room);
    p.button->setText(shown);
    if (shown == p.caption)
        p.button->setToolTip(p.hint);
    else
        p.button->setToolTip(p.hint.isEmpty() ? p.caption : p.caption + u'\n' + p.hint);
}

void MainToolbar::fitCaptions()
{
    // The limit is 30 twips left of the status frame's start, converted to pixels for this widget.
    const int limit = twipsToPixels(this, kStatusLeft - 30);
    // Exit is the rightmost button, so if it ends left of the limit, every button does.
    QToolButton *last = button(kExit);
    const auto fits = [&] {
        // A button the toolbar hid for want of room does not ask for a new layout itself.
        layout()->invalidate();
        layout()->activate();
        // A hidden Exit button means the toolbar moved it to its overflow, and that counts as not
        // fitting.
        return !last->isHidden() && last->geometry().right() < limit;
    };
    // The first pass, with room -1, tries every caption whole before any narrowing.
    int room = -1;
    for (const Position &p : m_positions) {
        if (p.button)
            showCaption(p, room);
    }
    if (fits())
        return;
    // The widest caption first, narrowed until the buttons fit; never below three letters.
    int widest = 0;
    for (const Position &p : m_positions) {
        if (p.button)
            widest = std::max(widest, fontMetrics().horizontalAdvance(p.caption));
    }
    const int least = fontMetrics().horizontalAdvance(QStringLiteral("Wi…"));
    // Each try narrows by half the width of an 'n', but by at least one pixel. For example, with
    // widest 80, step 4 and least 25, the tries are 76, 72, down to 28. If none fits, the captions
    // keep the last width tried.
    const int step = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('n')) / 2);
    for (room = widest - step; room > least; room -= step) {
        for (const Position &p : m_positions) {
            if (p.button)
                showCaption(p, room);
        }
        if (fits())
            return;
    }
}

void MainToolbar::changeEvent(QEvent *event)
{
    // The base class handles the event first. A font change alters every text width, so the
    // captions are fitted again.
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitCaptions();
}

int MainToolbar::picture(int position) const
{
    const Position *p = at(position);
    return p ? p->picture : 0;
}

void MainToolbar::setPicture(int position, int picture)
{
    // Separators and out-of-range positions are ignored. A picture index outside 1 to 13 is still
    // stored but leaves the button with an empty icon.
    if (!at(position))
        return;
    Position &p = m_positions[position];
    p.picture = picture;
    p.button->setIcon(imageListPicture(picture));
}

bool MainToolbar::isButtonEnabled(int position) const
{
    const Position *p = at(position);
    // False for a separator or an out-of-range position, as well as for a disabled button.
    return p && p->button->isEnabled();
}

void MainToolbar::setButtonEnabled(int position, bool enabled)
{
    if (const Position *p = at(position))
        p->button->setEnabled(enabled);
}

QMenu *MainToolbar::buttonMenu(int position) const
{
    const Position *p = at(position);
    return p ? p->menu : nullptr;
}

// Returns the first entry whose data equals the key, and null when the position has no menu.
QAction *MainToolbar::buttonMenuEntry(int position, const QString &key) const
{
    const QMenu *menu = buttonMenu(position);
    if (!menu)
        return nullptr;
    for (QAction *entry : menu->actions()) {
        if (entry->data().toString() == key)
            return entry;
    }
    return nullptr;
}

void MainToolbar::setButtonMenuEntryEnabled(int position, const QString &key, bool enabled)
{
    if (QAction *entry = buttonMenuEntry(position, key))
        entry->setEnabled(enabled);
}

} // namespace rigwell::gui
