#include "gui/pages/module_pages.h"

#include "gui/app/named_widget.h"
#include "gui/app/twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace rigwell::gui {

namespace {
// A control with its design name and its design-time text.
template <typename W>
W *namedWithText(QWidget *parent, const QString &name, const QString &text)
{
    auto *w = named<W>(parent, name);
    w->setText(text);
    return w;
}
} // namespace

ModulePages::ModulePages(QWidget *panel)
{
    buildRangeCodePage(addPage(panel, "fmeRangeCode", "Range Code"));
    addPage(panel, "fme3580", "Counter/Freq Settings");
    addPage(panel, "fme3590", "3590/3593W (Encoder) Settings");
    addPage(panel, "fme34082", "34082 Settings");
    buildDioPage(addPage(panel, "fmeDIO_Setting", "DIO Settings"));
    QGroupBox *threeK = addPage(panel, "fme3K_DI", "3K DI");
    auto *description = namedWithText<QLabel>(threeK, QStringLiteral("lab3KDIOdescription"),
                                      QStringLiteral("No setting for 3K digital module."));
    description->setWordWrap(true);
    placeTwips(description, 240, 480, 6600, 600);
    addPage(panel, "fme3550", "3550 DIO Settings");
    addPage(panel, "fmeNoModule", "No settings for this slot");
}

QGroupBox *ModulePages::addPage(QWidget *panel, const char *name, const char *caption)
{
    auto *page = new QGroupBox(QLatin1String(caption), panel);
    page->setObjectName(QLatin1String(name));
    page->setAutoFillBackground(true);
    placeTwips(page, kLeft, kTop, kWidth, kHeight);
    m_pages.insert(page->objectName(), page);
    return page;
}

void ModulePages::bringToFront(const QString &name) const
{
    if (QGroupBox *page = m_pages.value(name))
        page->raise();
}

void ModulePages::buildRangeCodePage(QGroupBox *page)
{
    auto *tabs = named<QTabWidget>(page, QStringLiteral("sstRangeCode"));
    placeTwips(tabs, 120, 300, 6945, 3150);
    const char *tabCaptions[] = {"Ch0~Ch7", "Ch8~Ch15", "Ch16~Ch19"};
    for (int t = 0; t < 3; ++t) {
        auto *tab = new QWidget(tabs);
        tabs->addTab(tab, QLatin1String(tabCaptions[t]));
        const QString n = QString::number(t + 1);
        placeTwips(namedWithText<QLabel>(tab, QStringLiteral("lbInput_Output_Range") + n,
                                 QStringLiteral("Input/Output Range")),
                   900, 60, 2400, 255);
        placeTwips(namedWithText<QLabel>(tab, QStringLiteral("lbOffset") + n, QStringLiteral("Offset(Dec)")),
                   3400, 60, 1200, 255);
        if (t < 2) {
            // AO power-on and safe headings of the first two tabs (channels 0 to 15).
            auto *powerOn = namedWithText<QLabel>(tab, QStringLiteral("labAOPowerOn") + n,
                                          QStringLiteral("Power-on(Dec)"));
            placeTwips(powerOn, 4700, 60, 1100, 255);
            auto *safe = namedWithText<QLabel>(tab, QStringLiteral("labAOSafe") + n,
                                       QStringLiteral("Safe(Dec)"));
            placeTwips(safe, 5850, 60, 1000, 255);
        }
    }
    const struct
    {
        const char *name;
        const char *caption;
        int left;
    } buttons[] = {{"cmdCJC", "CJC", 120},
                   {"cmdFilterSetting", "Set Filter", 1140},
                   {"cmdDOPage", "DO Page", 2400},
                   {"cmd34KDIOPage", "DI Page", 3480},
                   {"cmdSetRangeCode_All", "Set All", 5865}};
    for (const auto &b : buttons) {
        auto *button = namedWithText<QPushButton>(page, QLatin1String(b.name), QLatin1String(b.caption));
        placeTwips(button, b.left, 3570, 1020, 405);
        if (QLatin1String(b.name) != QLatin1String("cmdSetRangeCode_All"))
            button->hide();
    }
}

void ModulePages::buildDioPage(QGroupBox *page)
{
    auto *tabs = named<QTabWidget>(page, QStringLiteral("sst34KDIO"));
    placeTwips(tabs, 120, 300, 6945, 3150);
    auto *counterTab = new QWidget(tabs);
    tabs->addTab(counterTab, QStringLiteral("DI Counter"));
    tabs->addTab(new QWidget(tabs), QStringLiteral("DO Power-on "));
    tabs->addTab(new QWidget(tabs), QStringLiteral("DO Safe Value"));
    auto *description = named<QPlainTextEdit>(counterTab,
                                              QStringLiteral("txt34K_DI_Counter_Description"));
    description->setReadOnly(true);
    placeTwips(description, 120, 1500, 6600, 1000);
    placeTwips(namedWithText<QPushButton>(counterTab, QStringLiteral("cmdSet_34K_DI_Counter"),
                                  QStringLiteral("Set DI Counter")),
               4800, 2580, 1920, 405);
    placeTwips(namedWithText<QPushButton>(page, QStringLiteral("cmdAIPage"), QStringLiteral("AI Page")),
               120, 3570, 1020, 405);
    page->findChild<QPushButton *>(QStringLiteral("cmdAIPage"))->hide();
}

} // namespace rigwell::gui
