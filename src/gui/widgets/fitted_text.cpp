#include "gui/widgets/fitted_text.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVariant>

namespace rigwell::gui {

namespace {

constexpr const char *kWhole = "rigwellWholeText";     // the whole caption
constexpr const char *kShown = "rigwellShownText";     // what the fitting set last
constexpr const char *kOwnTip = "rigwellOwnToolTip";   // the control's own tool tip
constexpr const char *kElidedField = "rigwellElidedField";
constexpr const char *kChrome = "rigwellCaptionChrome"; // what a laid-out control adds to its caption

QString drawnText(const QWidget *control)
{
    if (const auto *box = qobject_cast<const QGroupBox *>(control))
        return box->title();
    if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    return {};
}

void setDrawnText(QWidget *control, const QString &text)
{
    if (auto *box = qobject_cast<QGroupBox *>(control))
        box->setTitle(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(text);
}

bool laidOut(const QLayout *layout, const QWidget *control)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == control || laidOut(item->layout(), control))
            return true;
    }
    return false;
}

// The window whose layout places `control` directly: it shares its width among its controls, so
// a caption it cannot hold whole is cut to the room it gives. Null for a control placed by hand
// or laid out inside a child widget, which grows with its caption where the layout has room.
QWidget *sharingWindow(const QWidget *control)
{
    QWidget *parent = control->parentWidget();
    return parent && parent->isWindow() && laidOut(parent->layout(), control) ? parent : nullptr;
}

int longestLine(const QString &text, const QFontMetrics &metrics)
{
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The pixels a control's caption may take, or -1 where the control arranges its text itself.
int captionRoom(const QWidget *control)
{
    const QStyle *style = control->style();
    if (!qobject_cast<const QGroupBox *>(control) && !qobject_cast<const QAbstractButton *>(control)
        && !qobject_cast<const QLabel *>(control))
        return -1;
    if (const auto *label = qobject_cast<const QLabel *>(control); label && (label->wordWrap() || !label->pixmap().isNull()))
        return -1;
    if (const QWidget *parent = control->parentWidget(); parent && laidOut(parent->layout(), control)) {
        if (!parent->isWindow())
            return -1;
        if (qobject_cast<const QGroupBox *>(control))
            return control->width() - 16;
        // What the control's size hint adds to its caption, measured on the whole caption: a
        // control the layout gives its hint holds the caption it was measured with.
        return control->width() - control->property(kChrome).toInt();
    }
    if (qobject_cast<const QGroupBox *>(control))
        return control->width() - 16; // the title stands in from both corners
    if (qobject_cast<const QCheckBox *>(control))
        return control->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, control)
            - style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, control);
    if (qobject_cast<const QRadioButton *>(control))
        return control->width() - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, control)
            - style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, control);
    if (const auto *button = qobject_cast<const QPushButton *>(control)) {
        int room = control->width() - 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, control) - 2;
        if (!button->icon().isNull())
            room -= button->iconSize().width() + 4;
        return room;
    }
    if (const auto *label = qobject_cast<const QLabel *>(control)) {
        // One pixel for the glyphs' overhang, which the label's size hint counts.
        return label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent()) - 1;
    }
    return -1;
}

// Fits the control's whole caption to its width, now and at every resize.
class CaptionFitter : public QObject
{
    Q_OBJECT

public:
    explicit CaptionFitter(QWidget *control) : QObject(control), m_control(control)
    {
        control->installEventFilter(this);
    }

    QWidget *control() const { return m_control; }

    // A caption set another way since the last fitting is the whole caption now.
    void adoptDrawnText() const
    {
        if (drawnText(m_control) != m_control->property(kShown).toString())
            m_control->setProperty(kWhole, drawnText(m_control));
    }

    // A laid-out control shows its whole caption again, so the layout sees what it asks for, and
    // may be squeezed below it: the window's least width does not grow with a caption.
    void showWhole() const
    {
        QWidget *c = m_control;
        adoptDrawnText();
        const QString whole = c->property(kWhole).toString();
        setDrawnText(c, whole);
        c->setProperty(kShown, whole);
        if (qobject_cast<QGroupBox *>(c))
            return;
        const QFontMetrics metrics = c->fontMetrics();
        const int hint = c->sizeHint().width();
        const int chrome = std::max(0, hint - longestLine(whole, metrics));
        c->setProperty(kChrome, chrome);
        c->setMinimumWidth(std::min(hint, chrome + metrics.horizontalAdvance(QString(QChar(0x2026)))));
    }

    void fit() const
    {
        QWidget *c = m_control;
        adoptDrawnText();
        const QString whole = c->property(kWhole).toString();
        const int room = captionRoom(c);
        const QString shown = room < 0 ? whole : elided(whole, c->fontMetrics(), room);
        c->setProperty(kShown, shown);
        setDrawnText(c, shown);
        const QString own = c->property(kOwnTip).toString();
        if (shown == whole)
            c->setToolTip(own);
        else
            c->setToolTip(own.isEmpty() || own == whole ? whole : whole + u'\n' + own);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_control;
};

// The laid-out captions of one window, fitted again whenever the window is shown or resized:
// each asks the layout for its whole width first, then takes the room the layout gives it.
class WindowFitting : public QObject
{
    Q_OBJECT

public:
    explicit WindowFitting(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

    static WindowFitting *of(QWidget *window)
    {
        auto *fitting = window->findChild<WindowFitting *>(QString(), Qt::FindDirectChildrenOnly);
        return fitting ? fitting : new WindowFitting(window);
    }

    void refit()
    {
        if (m_refitting || !m_window->isVisible())
            return;
        m_refitting = true;
        const QList<CaptionFitter *> fitters = laidOutFitters();
        for (CaptionFitter *fitter : fitters)
            fitter->showWhole();
        if (QLayout *layout = m_window->layout()) {
            layout->invalidate();
            layout->activate();
        }
        // A hidden control has no room in the layout: it is fitted when it is shown.
        for (CaptionFitter *fitter : fitters) {
            if (!fitter->control()->isHidden())
                fitter->fit();
        }
        m_refitting = false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            refit();
        // A hidden window holds its whole captions: the size it opens with is measured on them.
        if (watched == m_window && event->type() == QEvent::Hide) {
            for (CaptionFitter *fitter : laidOutFitters())
                fitter->showWhole();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<CaptionFitter *> laidOutFitters() const
    {
        QList<CaptionFitter *> fitters;
        for (CaptionFitter *fitter : m_window->findChildren<CaptionFitter *>()) {
            if (sharingWindow(fitter->control()) == m_window)
                fitters.append(fitter);
        }
        return fitters;
    }

    QWidget *m_window;
    bool m_refitting = false;
};

bool CaptionFitter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched != m_control
        || (type != QEvent::Resize && type != QEvent::FontChange && type != QEvent::StyleChange && type != QEvent::Show))
        return QObject::eventFilter(watched, event);
    if (QWidget *window = sharingWindow(m_control)) {
        if (type != QEvent::Resize) {
            // Another font measures the caption and its room anew; a control shown takes room.
            showWhole();
            WindowFitting::of(window)->refit();
        } else if (window->isVisible()) {
            // While the window is hidden (or drawn off screen) the control keeps its whole
            // caption, so the window opens as wide as its captions where the screen has room;
            // the window's show fits it.
            fit();
        }
    } else if (type != QEvent::Show) {
        fit();
    }
    return QObject::eventFilter(watched, event);
}

// A read-only edit field that draws its text's start, cut with "…" where it does not fit.
class ElidedField : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QString shown = shownFieldText(this);
        if (shown == text()) {
            QLineEdit::paintEvent(event);
            return;
        }
        QPainter painter(this);
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
        const QRect room = fieldRoom(this);
        const QPalette &pal = palette();
        if (hasSelectedText()) {
            // The field's mark of the focus: its text highlighted.
            const QRect marked(room.x(), room.y(), fontMetrics().horizontalAdvance(shown), room.height());
            painter.fillRect(marked, pal.brush(QPalette::Highlight));
            painter.setPen(pal.color(QPalette::HighlightedText));
        } else {
            painter.setPen(pal.color(QPalette::Text));
        }
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

public:
    static QRect fieldRoom(const QLineEdit *field)
    {
        QStyleOptionFrame panel;
        panel.initFrom(field);
        panel.lineWidth = field->hasFrame()
            ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, field)
            : 0;
        const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &panel, field);
        // The edit keeps 2 px of its own on each side of the text.
        return contents.marginsRemoved(field->textMargins()).adjusted(2, 0, -2, 0);
    }
};

void showFieldToolTip(QComboBox *combo)
{
    const QLineEdit *field = combo->lineEdit();
    if (!field)
        return;
    const QString shown = shownFieldText(field);
    combo->setToolTip(shown == field->text() ? QString() : field->text());
}

// A field wider or narrower than before cuts its text elsewhere: the tool tip follows.
class FieldRefit : public QObject
{
public:
    explicit FieldRefit(QComboBox *combo) : QObject(combo), m_combo(combo)
    {
        combo->lineEdit()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)
            showFieldToolTip(m_combo);
        return QObject::eventFilter(watched, event);
    }

private:
    QComboBox *m_combo;
};

} // namespace

QString elided(const QString &text, const QFontMetrics &metrics, int room)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (metrics.horizontalAdvance(line) > room)
            line = metrics.elidedText(line, Qt::ElideRight, std::max(0, room));
    }
    return lines.join(u'\n');
}

void setFittedText(QWidget *control, const QString &text)
{
    if (!control)
        return;
    auto *fitter = control->findChild<CaptionFitter *>(QString(), Qt::FindDirectChildrenOnly);
    if (captionRoom(control) < 0 && !fitter) {
        setDrawnText(control, text);
        return;
    }
    if (!fitter) {
        control->setProperty(kOwnTip, control->toolTip());
        fitter = new CaptionFitter(control);
    }
    control->setProperty(kWhole, text);
    setDrawnText(control, text);
    control->setProperty(kShown, text);
    if (QWidget *window = sharingWindow(control)) {
        // Fitted once the layout has placed it with the new caption: now in a shown window,
        // else when the window is shown.
        fitter->showWhole();
        WindowFitting::of(window)->refit();
        return;
    }
    fitter->fit();
}

QString wholeText(const QWidget *control)
{
    const QString drawn = drawnText(control);
    if (control->property(kShown).toString() == drawn && control->property(kWhole).isValid())
        return control->property(kWhole).toString();
    return drawn;
}

void elideComboField(QComboBox *combo)
{
    if (!combo || !combo->isEditable() || combo->lineEdit()->property(kElidedField).toBool())
        return;
    auto *field = new ElidedField(combo);
    field->setProperty(kElidedField, true);
    field->setReadOnly(true);
    const QString text = combo->currentText();
    combo->setLineEdit(field);
    field->setText(text);
    QObject::connect(field, &QLineEdit::textChanged, combo, [combo] { showFieldToolTip(combo); });
    new FieldRefit(combo);
    showFieldToolTip(combo);
}

QString shownFieldText(const QLineEdit *field)
{
    const QString text = field->text();
    if (!field->property(kElidedField).toBool() || !field->isReadOnly())
        return text;
    const int room = ElidedField::fieldRoom(field).width();
    const QFontMetrics metrics(field->font());
    return metrics.horizontalAdvance(text) > room ? metrics.elidedText(text, Qt::ElideRight, room) : text;
}

} // namespace rigwell::gui

#include "fitted_text.moc"
