#pragma once

#include "gui/pages/page_hooks.h"

#include <QHash>
#include <QMetaObject>
#include <QString>

#include <memory>

class QGroupBox;
class QWidget;

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class AnalogPage;
class BusyLock;
class CounterPages;
class DigitalPages;
class EncoderPage;
class FrontOnly;
class NoModulePage;
class PageRules;

// The module settings pages of the slot controller's panel, all at one place: the frame brought
// to the front last is the page shown, the others are hidden. Holds one object per page family, the editing rules and
// the hooks through which the pages' Set buttons reach the configuration.
class ModulePages
{
public:
    // Creates the pages inside `panel` (fme3500E) at the page area.
    ModulePages(QWidget *panel, CoreContext &ctx, BusyLock &busy);
    ~ModulePages();
    ModulePages(const ModulePages &) = delete;
    ModulePages &operator=(const ModulePages &) = delete;

    // fmeRangeCode, fme3580, fme3590, fme34082, fmeDIO_Setting, fme3K_DI, fme3550, fmeNoModule.
    QGroupBox *page(const QString &name) const { return m_pages.value(name); }
    void bringToFront(const QString &name) const;
    // The name of the page in front.
    QString frontPage() const;

    AnalogPage &analog() const { return *m_analog; }
    DigitalPages &digital() const { return *m_digital; }
    CounterPages &counter() const { return *m_counter; }
    EncoderPage &encoder() const { return *m_encoder; }
    NoModulePage &noModule() const { return *m_noModule; }
    PageRules &rules() const { return *m_rules; }
    // The configuration replaces the stand-ins here.
    PageHooks &hooks() { return m_hooks; }
    // The line of a Set that needs a controller, clicked off line.
    static QString offLineRefusal(const QString &flow);

    // The counter page's lists as the controller-type set-up fills them.
    void fillCounterPageLists();

    static constexpr int kLeft = 5145, kTop = 0, kWidth = 7185, kHeight = 4125;

private:
    void registerPage(QGroupBox *page);
    void connectSetButtons();

    CoreContext &m_ctx;
    FrontOnly *m_shown = nullptr; // owned by the panel
    PageHooks m_hooks;
    std::unique_ptr<NoModulePage> m_noModule;
    std::unique_ptr<AnalogPage> m_analog;
    std::unique_ptr<CounterPages> m_counter;
    std::unique_ptr<EncoderPage> m_encoder;
    std::unique_ptr<DigitalPages> m_digital;
    std::unique_ptr<PageRules> m_rules;
    QMetaObject::Connection m_aiOffsets; // the shared events' AI offsets, shown on the analog page
    QMetaObject::Connection m_aoCaptions; // and the AO value captions of the display scale
    QHash<QString, QGroupBox *> m_pages;
};

} // namespace rigwell::gui
