#include "layout_check.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QTableView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include "gui/widgets/fitted_text.h"
#include "gui/widgets/match_windows.h"
#include "gui/widgets/status_label.h"

#include <algorithm>
#include <vector>

namespace rigwell::testing {

namespace {

// Sibling controls the windows stack on purpose: any two of a group may overlap. A name may end
// in "*" for a control array.
const std::vector<std::vector<const char *>> kIntendedStacks = {
    // The two kind panels lie on each other and the controller frame stands in front of both; the
    // layout step brings the kind's panel to the front.
    {"fme4988E", "fme3500E", "fmeController"},
    // The slot buttons are drawn on the rack picture, each over its slot.
    {"optSlot*", "img3431", "img3831"},
    // The module pages and the kind's parts of the controller frame share their places too, but
    // only the one in front is shown: two shown at once is a fault.
};

bool nameMatches(const QString &name, const char *pattern)
{
    const QString p = QString::fromLatin1(pattern);
    if (p.endsWith(QLatin1Char('*')))
        return name.startsWith(p.chopped(1));
    return name == p;
}

int memberOf(const std::vector<const char *> &group, const QString &name)
{
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (nameMatches(name, group[i]))
            return int(i);
    }
    return -1;
}

bool intendedStack(const QWidget *x, const QWidget *y)
{
    return std::any_of(kIntendedStacks.begin(), kIntendedStacks.end(), [&](const auto &group) {
        const int a = memberOf(group, x->objectName());
        const int b = memberOf(group, y->objectName());
        return a >= 0 && b >= 0 && a != b;
    });
}

QString pathOf(const QWidget *w)
{
    QStringList parts;
    for (const QWidget *p = w; p; p = p->isWindow() ? nullptr : p->parentWidget()) {
        const QString name = p->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            parts.prepend(name);
        else if (p == w)
            parts.prepend(QString::fromLatin1(p->metaObject()->className()));
    }
    return parts.join(QLatin1Char('/'));
}

// The text as drawn: mnemonic ampersands removed.
QString drawnText(QString text)
{
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int textWidth(const QFontMetrics &fm, const QString &text)
{
    int width = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

int lineCount(const QString &text)
{
    return int(text.count(QLatin1Char('\n'))) + 1;
}

QString problem(const QWidget *w, const QString &what, const QString &text, int need, int have)
{
    return QStringLiteral("%1: %2 \"%3\" needs %4 px, has %5")
        .arg(pathOf(w), what, text)
        .arg(need)
        .arg(have);
}

// A caption cut to its control says so and carries the whole caption first in its tool tip.
void checkCut(const QWidget *w, const QString &what, const QString &text, QStringList &out)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype cut = line.indexOf(QChar(0x2026));
        if (cut >= 0 && !w->toolTip().contains(line.left(cut)))
            out << QStringLiteral("%1: %2 \"%3\" is cut and its tool tip is \"%4\"").arg(pathOf(w), what, text, w->toolTip());
    }
}

void checkButton(const QAbstractButton *b, QStringList &out)
{
    const QString text = drawnText(b->text());
    if (text.isEmpty())
        return;
    checkCut(b, QStringLiteral("caption"), text, out);
    const QFontMetrics fm(b->font());
    const QStyle *style = b->style();
    int need = textWidth(fm, text);
    if (qobject_cast<const QCheckBox *>(b)) {
        need += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b)
            + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
    } else if (qobject_cast<const QRadioButton *>(b)) {
        need += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b)
            + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b);
    } else if (const auto *tool = qobject_cast<const QToolButton *>(b)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        // The text sits beside the drop-down arrow of a split button.
        if (tool->popupMode() == QToolButton::MenuButtonPopup)
            need += style->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, b);
        need += 4;
    } else {
        // A push button draws its text inside its frame; an icon stands beside the text.
        if (!b->icon().isNull())
            need += b->iconSize().width() + 4;
        need += 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) + 2;
    }
    if (need > b->width())
        out << problem(b, QStringLiteral("caption"), text, need, b->width());
    const int needHeight = lineCount(text) * fm.height();
    if (needHeight > b->height())
        out << problem(b, QStringLiteral("caption height of"), text, needHeight, b->height());
}

// A status box draws as many lines as it holds; a longer text keeps its start and its end.
void checkStatusLabel(const gui::StatusLabel *box, QStringList &out)
{
    const QString text = box->text();
    const QString shown = box->shownText();
    const QRect room = box->textRect();
    const int need = gui::StatusLabel::wrappedLineCount(shown, box->font(), room.width())
        * QFontMetrics(box->font()).lineSpacing();
    if (need > room.height())
        out << problem(box, QStringLiteral("drawn text height of"), shown, need, room.height());
    // A cut text keeps its start (the time and the first word) and its end (the last word, or
    // the file name of a path).
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString first = words.mid(0, 2).join(QLatin1Char(' '));
    const QString last = words.value(words.size() - 1).section(QLatin1Char('/'), -1);
    const QString start = text.left(text.indexOf(first) + first.size());
    if (shown != text && (!shown.startsWith(start) || !shown.trimmed().endsWith(last)))
        out << QStringLiteral("%1: \"%2\" is drawn as \"%3\", without its start or its end")
                   .arg(pathOf(box), text, shown);
    if (shown != text && box->toolTip() != text)
        out << QStringLiteral("%1: \"%2\" is cut and its tool tip is \"%3\"").arg(pathOf(box), text, box->toolTip());
}

void checkLabel(const QLabel *label, QStringList &out)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
    if (const auto *status = qobject_cast<const gui::StatusLabel *>(label)) {
        checkStatusLabel(status, out);
        return;
    }
    // A text cut to its label says so and carries the whole text as its tool tip.
    const qsizetype cut = label->text().indexOf(QChar(0x2026));
    if (cut >= 0 && !label->toolTip().startsWith(label->text().left(cut)))
        out << QStringLiteral("%1: text \"%2\" is cut and its tool tip is \"%3\"")
                   .arg(pathOf(label), label->text(), label->toolTip());
    const QString text = label->text();
    if (label->wordWrap()) {
        const int need = label->heightForWidth(label->width());
        if (need > label->height())
            out << problem(label, QStringLiteral("wrapped text height of"), text, need, label->height());
        return;
    }
    const QSize hint = label->sizeHint();
    if (hint.width() > label->width())
        out << problem(label, QStringLiteral("text"), text, hint.width(), label->width());
    const QFontMetrics fm(label->font());
    const int needHeight = lineCount(text) * fm.height();
    if (needHeight > label->contentsRect().height())
        out << problem(label, QStringLiteral("text height of"), text, needHeight,
                       label->contentsRect().height());
}

void checkGroupTitle(const QGroupBox *box, QStringList &out)
{
    const QString title = drawnText(box->title());
    if (title.isEmpty())
        return;
    // A title cut to the frame says so and carries the whole caption as its tool tip.
    const qsizetype cut = title.indexOf(QChar(0x2026));
    if (cut >= 0 && !box->toolTip().startsWith(title.left(cut)))
        out << QStringLiteral("%1: title \"%2\" is cut and its tool tip is \"%3\"")
                   .arg(pathOf(box), title, box->toolTip());
    // The title starts a little way in from the frame's corner and must end before the other one.
    const int need = QFontMetrics(box->font()).horizontalAdvance(title) + 16;
    if (need > box->width())
        out << problem(box, QStringLiteral("title"), title, need, box->width());
}

void checkHeader(const QHeaderView *header, QStringList &out)
{
    if (header->orientation() != Qt::Horizontal || !header->model())
        return;
    const QFontMetrics fm(header->font());
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
        if (text.isEmpty())
            continue;
        const int need = fm.horizontalAdvance(text) + 2 * margin;
        if (need > header->sectionSize(section))
            out << problem(header, QStringLiteral("section %1").arg(section), text, need,
                           header->sectionSize(section));
    }
}

// A grid that hides its header and draws the headings as its first row (the trend's channel
// list): each heading fits its column.
void checkHeadingRow(const QTableView *grid, QStringList &out)
{
    if (!grid->horizontalHeader()->isHidden() || !grid->model() || grid->model()->rowCount() == 0)
        return;
    const QFontMetrics fm(grid->font());
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        if (grid->isColumnHidden(column))
            continue;
        const QString text = grid->model()->index(0, column).data().toString();
        const int need = fm.horizontalAdvance(text) + 2 * margin;
        if (!text.isEmpty() && need > grid->columnWidth(column))
            out << problem(grid, QStringLiteral("heading %1").arg(column), text, need, grid->columnWidth(column));
    }
}

// The shown item fits the closed box, or the box shows the item's start ending in "…" with the
// whole item as tool tip (the range boxes); every item fits the list that drops down (at least as
// wide as the box, wider where the program widens it).
void checkCombo(const QComboBox *combo, QStringList &out)
{
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    opt.subControls = QStyle::SC_All;
    const int field = combo->style()
                          ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo)
                          .width();
    const QFontMetrics fm(combo->font());
    const QString current = combo->currentText();
    const QString shown = combo->lineEdit() ? gui::shownFieldText(combo->lineEdit()) : current;
    if (shown != current) {
        const QString start = shown.endsWith(QChar(0x2026)) ? shown.chopped(1) : QString();
        if (start.isEmpty() || !current.startsWith(start) || combo->toolTip() != current)
            out << QStringLiteral("%1: item \"%2\" is shown as \"%3\" with the tool tip \"%4\"")
                       .arg(pathOf(combo), current, shown, combo->toolTip());
    }
    if (fm.horizontalAdvance(shown) + 2 > field)
        out << problem(combo, QStringLiteral("shown item"), shown, fm.horizontalAdvance(shown) + 2, field);
    const int list = std::max(combo->width(), combo->view()->minimumWidth()) - 8;
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        const int need = fm.horizontalAdvance(text);
        if (need > list)
            out << problem(combo, QStringLiteral("list item %1").arg(i), text, need, list);
    }
}

// A text box whose text is wider than its field shows the text's start and carries the whole
// text as its tool tip (a box the user is typing in scrolls with the cursor).
void checkLineEdit(const QLineEdit *box, QStringList &out)
{
    const QString text = box->displayText();
    // A combo box's or spin box's own text field is checked with its box.
    if (text.isEmpty() || box->hasFocus() || qobject_cast<const QComboBox *>(box->parentWidget())
        || qobject_cast<const QAbstractSpinBox *>(box->parentWidget()))
        return;
    QStyleOptionFrame opt;
    opt.initFrom(box);
    opt.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box) : 0;
    const QRect field = box->style()->subElementRect(QStyle::SE_LineEditContents, &opt, box);
    const int room = field.width() - 4; // the text's own side margins
    const int need = QFontMetrics(box->font()).horizontalAdvance(text);
    if (need <= room)
        return;
    if (box->cursorPosition() != 0 || box->toolTip() != box->text())
        out << problem(box, QStringLiteral("text (shown from its start with the whole as tool tip?)"), text,
                       need, room);
}

// The windows that draw their lines themselves: every line fits, line count x line spacing.
void checkPaintedLines(const QWidget *window, const QStringList &lines, QStringList &out)
{
    const QFontMetrics fm(window->font());
    const int need = int(lines.size()) * fm.lineSpacing();
    if (need > window->height())
        out << problem(window, QStringLiteral("%1 painted lines, the last").arg(lines.size()),
                       lines.value(lines.size() - 1), need, window->height());
    for (const QString &line : lines) {
        if (fm.horizontalAdvance(line) > window->width())
            out << problem(window, QStringLiteral("painted line"), line, fm.horizontalAdvance(line), window->width());
    }
}

void checkPainted(const QWidget *w, QStringList &out)
{
    if (const auto *io = qobject_cast<const gui::frmMoreInfo_IO_Match_3500E *>(w))
        checkPaintedLines(io, io->lines(), out);
    else if (const auto *config = qobject_cast<const gui::frmMoreInfo_Config_Match_3500E *>(w))
        checkPaintedLines(config, config->lines(), out);
    else if (const auto *recovery = qobject_cast<const gui::frmMoreInfo_Recovery *>(w))
        checkPaintedLines(recovery, recovery->lines(), out);
}

// Each tab's caption fits its tab.
void checkTabs(const QTabBar *bar, QStringList &out)
{
    const QFontMetrics fm(bar->font());
    const int padding = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QString text = drawnText(bar->tabText(i));
        const int need = textWidth(fm, text) + padding;
        if (need > bar->tabRect(i).width())
            out << problem(bar, QStringLiteral("tab %1").arg(i), text, need, bar->tabRect(i).width());
    }
}

// A toolbar holds all its buttons: none is moved out into its extension menu.
void checkToolBar(const QToolBar *bar, QStringList &out)
{
    for (const QToolButton *extension : bar->findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))) {
        if (extension->isVisible())
            out << QStringLiteral("%1: its buttons do not fit; some are moved into its extension menu").arg(pathOf(bar));
    }
}

// Named controls: the program's own, not the parts Qt builds inside its widgets.
bool isNamedControl(const QWidget *w)
{
    const QString name = w->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

void checkSiblings(const QWidget &root, const QWidget *parent, QStringList &out)
{
    // A tab bar places its own scroll buttons.
    if (qobject_cast<const QTabBar *>(parent))
        return;
    QList<const QWidget *> shown;
    for (const QObject *o : parent->children()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (w && !w->isWindow() && isNamedControl(w) && w->isVisibleTo(&root))
            shown << w;
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            const QRect common = shown[i]->geometry().intersected(shown[j]->geometry());
            if (!common.isEmpty() && !intendedStack(shown[i], shown[j]))
                out << QStringLiteral("%1 overlaps %2 (%3x%4 px at %5,%6)")
                           .arg(pathOf(shown[i]), pathOf(shown[j]))
                           .arg(common.width())
                           .arg(common.height())
                           .arg(common.x())
                           .arg(common.y());
        }
    }
}

void checkWidget(const QWidget *w, QStringList &out)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        checkButton(button, out);
    else if (const auto *label = qobject_cast<const QLabel *>(w))
        checkLabel(label, out);
    else if (const auto *box = qobject_cast<const QGroupBox *>(w))
        checkGroupTitle(box, out);
    else if (const auto *header = qobject_cast<const QHeaderView *>(w))
        checkHeader(header, out);
    else if (const auto *combo = qobject_cast<const QComboBox *>(w))
        checkCombo(combo, out);
    else if (const auto *grid = qobject_cast<const QTableView *>(w))
        checkHeadingRow(grid, out);
    else if (const auto *box = qobject_cast<const QLineEdit *>(w))
        checkLineEdit(box, out);
    else if (const auto *bar = qobject_cast<const QTabBar *>(w))
        checkTabs(bar, out);
    else if (const auto *toolBar = qobject_cast<const QToolBar *>(w))
        checkToolBar(toolBar, out);
    else
        checkPainted(w, out);
}

} // namespace

QStringList layoutProblems(const QWidget &root)
{
    QStringList out;
    checkWidget(&root, out);
    checkSiblings(root, &root, out);
    for (const QWidget *w : root.findChildren<QWidget *>()) {
        if (w->isWindow() || !w->isVisibleTo(&root))
            continue;
        // A combo's list and a tool button's menu are windows of their own, not laid out here.
        checkWidget(w, out);
        checkSiblings(root, w, out);
    }
    return out;
}

QStringList layoutProblemsWithDialogs(const QWidget &root)
{
    QStringList out = layoutProblems(root);
    for (const QWidget *top : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = top->windowType();
        if (top != &root && top->isVisible() && !qobject_cast<const QMenu *>(top)
            && type != Qt::Popup && type != Qt::ToolTip)
            out << layoutProblems(*top);
    }
    return out;
}

} // namespace rigwell::testing
