#pragma once

#include <QHash>
#include <QString>

class QGroupBox;
class QWidget;

namespace rigwell::gui {

// The module settings pages of the slot controller's panel, all at one place: the frame brought
// to the front last is the page shown. For now each page holds the controls that take language
// texts; the pages' contents and behaviour are built by the slot panel's own work.
class ModulePages
{
public:
    // Creates the pages inside `panel` (fme3500E) at the page area (twips).
    explicit ModulePages(QWidget *panel);

    // fmeRangeCode, fme3580, fme3590, fme34082, fmeDIO_Setting, fme3K_DI, fme3550, fmeNoModule.
    QGroupBox *page(const QString &name) const { return m_pages.value(name); }
    void bringToFront(const QString &name) const;

    static constexpr int kLeft = 5145, kTop = 0, kWidth = 7185, kHeight = 4125;

private:
    QGroupBox *addPage(QWidget *panel, const char *name, const char *caption);
    void buildRangeCodePage(QGroupBox *page);
    void buildDioPage(QGroupBox *page);

    QHash<QString, QGroupBox *> m_pages;
};

} // namespace rigwell::gui
