/*
 * Routes a text to the setter or getter that fits the control's Qt type, turning CR LF into LF on
 * the way in. Captions of group boxes, buttons and labels go through the fitting code, so reading
 * one back asks for the whole caption rather than the one that may be cut on screen. The tab and
 * column setters refuse indexes out of range and report the outcome as a bool.
 */
#include "gui/widgets/control_text.h"

#include "gui/widgets/fitted_text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

namespace rigwell::gui {

QString withPlainLineBreaks(QString text)
{
    // Only CR LF pairs are replaced; a lone CR stays.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

bool setControlText(QObject *control, const QString &raw)
{
    const QString text = withPlainLineBreaks(raw);
    if (auto *action = qobject_cast<QAction *>(control))
        action->setText(text);
    else if (qobject_cast<QGroupBox *>(control) || qobject_cast<QAbstractButton *>(control)
             || qobject_cast<QLabel *>(control))
        setFittedText(static_cast<QWidget *>(control), text);
    else if (auto *line = qobject_cast<QLineEdit *>(control))
        line->setText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        plain->setPlainText(text);
    else if (auto *rich = qobject_cast<QTextEdit *>(control))
        rich->setPlainText(text);
    else
        return false;
    return true;
}

QString controlText(const QObject *control)
{
    if (auto *action = qobject_cast<const QAction *>(control))
        return action->text();
    if (qobject_cast<const QGroupBox *>(control) || qobject_cast<const QAbstractButton *>(control)
        || qobject_cast<const QLabel *>(control))
        return wholeText(static_cast<const QWidget *>(control));
    if (auto *line = qobject_cast<const QLineEdit *>(control))
        return line->text();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(control))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<const QTextEdit *>(control))
        return rich->toPlainText();
    // An object of any other type yields an empty string, which cannot be told apart from an empty
    // caption.
    return {};
}

bool setTabCaption(QObject *tabStrip, int index, const QString &text)
{
    auto *tabs = qobject_cast<QTabWidget *>(tabStrip);
    if (!tabs || index < 0 || index >= tabs->count())
        return false;
    tabs->setTabText(index, withPlainLineBreaks(text));
    return true;
}

bool setColumnHeader(QObject *view, int column, const QString &text)
{
    // A table widget keeps its headers as items and has none until one is set.
    if (auto *table = qobject_cast<QTableWidget *>(view)) {
        // A column out of range returns false before any header item is made.
        if (column < 0 || column >= table->columnCount())
            return false;
        if (!table->horizontalHeaderItem(column))
            table->setHorizontalHeaderItem(column, new QTableWidgetItem);
    }
    auto *items = qobject_cast<QAbstractItemView *>(view);
    if (!items || !items->model())
        return false;
    // Other item views go straight to their model, whose setHeaderData decides the result; for
    // them the column is not range-checked here.
    return items->model()->setHeaderData(column, Qt::Horizontal, withPlainLineBreaks(text));
}

QString columnHeader(const QObject *view, int column)
{
    auto *items = qobject_cast<const QAbstractItemView *>(view);
    if (!items || !items->model())
        return {};
    // Line breaks are not turned back into CR LF, so the header reads as stored, with plain LF.
    return items->model()->headerData(column, Qt::Horizontal).toString();
}

} // namespace rigwell::gui
