#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QMenuBar;

namespace rigwell::gui {

// The main window's menu bar: every item carries its design name (mnuFile, mnuScaleValue, ...)
// as object name and is found by it; the items other classes drive have typed accessors. Items
// whose check mark the program sets (the scale items, Monitor > Enable, Log > Enable) do not
// toggle themselves when clicked: their handlers decide, and `toggled` ends on the real mark.
class MainMenus : public QObject
{
    Q_OBJECT
public:
    explicit MainMenus(QMenuBar *bar, QObject *parent = nullptr);

    // The item (for a submenu: its menu action) of a design name; null when there is none.
    QAction *item(const QString &name) const;
    QMenu *menu(const QString &name) const;

    QAction *mnuSetting() const { return m_mnuSetting; }
    QAction *mnuTimerEnable() const { return m_mnuTimerEnable; }
    QAction *mnuDatalogStart() const { return m_mnuDatalogStart; }
    QAction *mnuScope() const { return m_mnuScope; }
    QAction *mnuScaleValue() const { return m_mnuScaleValue; }
    QAction *mnuScaleDecimal() const { return m_mnuScaleDecimal; }
    QAction *mnuScaleHexadecimal() const { return m_mnuScaleHexadecimal; }
    // mnuWindows_4988E, mnuWindows_3500E and mnuWindows_3500R.
    const QList<QAction *> &windowItems() const { return m_windowItems; }

    // The Language submenu's items (LngFile): item 0 exists from the start with an empty caption.
    // Items beyond the new list keep their captions; missing ones are added.
    void setLanguageItems(const QStringList &captions);
    const QList<QAction *> &languageItems() const { return m_lngFile; }

signals:
    // A menu item was chosen, by design name.
    void triggered(const QString &name);
    // A Language submenu item was chosen, by its index.
    void languageChosen(int index);

private:
    QMenu *addMenu(QMenuBar *bar, const QString &name, const QString &caption);
    QMenu *addSubMenu(QMenu *parent, const QString &name, const QString &caption);
    QMenu *registerMenu(QMenu *menu, const QString &name);
    QAction *addItem(QMenu *menu, const QString &name, const QString &caption);
    QAction *addCheckedByProgram(QMenu *menu, const QString &name, const QString &caption);
    void addSeparator(QMenu *menu, const QString &name);
    QAction *addLanguageItem();

    QMenu *m_language = nullptr;
    QAction *m_mnuSetting = nullptr;
    QAction *m_mnuTimerEnable = nullptr;
    QAction *m_mnuDatalogStart = nullptr;
    QAction *m_mnuScope = nullptr;
    QAction *m_mnuScaleValue = nullptr;
    QAction *m_mnuScaleDecimal = nullptr;
    QAction *m_mnuScaleHexadecimal = nullptr;
    QList<QAction *> m_windowItems;
    QHash<QString, QAction *> m_items;
    QHash<QString, QMenu *> m_menus;
    QList<QAction *> m_lngFile;
};

} // namespace rigwell::gui
