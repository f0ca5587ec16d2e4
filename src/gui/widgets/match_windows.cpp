#include "gui/widgets/match_windows.h"

#include "gui/widgets/app_font.h"

#include "core/app/core_context.h"
#include "gui/widgets/twips.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace rigwell::gui {

namespace {
// Courier 9.75 point: any fixed-pitch face keeps the match columns aligned.
QFont fixedPitchFont()
{
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(9.75);
    return font;
}

QFont progressFont()
{
    QFont font = applicationFont();
    font.setPointSizeF(12);
    return font;
}

// The design's client area, grown to hold every line in the font actually found: the face that
// stands in for "Courier" may have a taller line than the one the design was drawn for.
void setClientTwips(QWidget *window, int width, int height, const QStringList &lines)
{
    const QFontMetrics metrics(window->font());
    int textWidth = 0;
    for (const QString &line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const int textHeight = int(lines.size()) * metrics.lineSpacing() + metrics.descent();
    window->resize(std::max(twipsToPixels(window, width), textWidth + metrics.averageCharWidth()),
                   std::max(twipsToPixels(window, height, Qt::Vertical), textHeight));
}

// Draws the lines from the top left, one font line each.
void drawLines(QWidget *window, const QStringList &lines)
{
    QPainter painter(window);
    painter.setFont(window->font());
    const QFontMetrics metrics(window->font());
    int baseline = metrics.ascent();
    for (const QString &line : lines) {
        painter.drawText(0, baseline, line);
        baseline += metrics.lineSpacing();
    }
}
} // namespace

frmMoreInfo_IO_Match_3500E::frmMoreInfo_IO_Match_3500E(const state::ControllerState &state, QWidget *parent)
    : QDialog(parent), m_lines(files::ioMatchLines(state))
{
    setObjectName(QStringLiteral("frmMoreInfo_IO_Match_3500E"));
    setWindowTitle(QStringLiteral("More Information "));
    setFont(fixedPitchFont());
    setClientTwips(this, 6690, 2280, m_lines);
}

void frmMoreInfo_IO_Match_3500E::paintEvent(QPaintEvent *)
{
    drawLines(this, m_lines);
}

frmMoreInfo_Config_Match_3500E::frmMoreInfo_Config_Match_3500E(const CoreContext &ctx,
                                                               const state::PerSlot<QString> &configModuleName,
                                                               QWidget *parent)
    : QDialog(parent),
      m_lines(files::configMatchLines(ctx.state, configModuleName,
                                      ctx.Lng_Getkey(QStringLiteral("Message"),
                                                     QStringLiteral("ModulesNotMatchRecoverStop")),
                                      ctx.Lng_Getkey(QStringLiteral("Message"),
                                                     QStringLiteral("Module_InConfig_InController"))))
{
    setObjectName(QStringLiteral("frmMoreInfo_Config_Match_3500E"));
    setWindowTitle(QStringLiteral("More Information"));
    setFont(fixedPitchFont());
    setClientTwips(this, 6960, 2175, m_lines);
}

void frmMoreInfo_Config_Match_3500E::paintEvent(QPaintEvent *)
{
    drawLines(this, m_lines);
}

frmMoreInfo_Recovery::frmMoreInfo_Recovery(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmMoreInfo_Recovery"));
    setWindowTitle(QStringLiteral("Recover Info"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(progressFont());
    m_progress.clearShown();
    // Room for the heading and the twenty lines; the texts' widths are not known yet.
    setClientTwips(this, 8130, 5895, m_progress.shownLines());
}

bool frmMoreInfo_Recovery::PrintInfo(int line, const QString &text)
{
    if (!m_progress.PrintInfo(line, text))
        return false;
    update();
    return true;
}

void frmMoreInfo_Recovery::startRun()
{
    m_progress.clearShown();
    update();
}

void frmMoreInfo_Recovery::paintEvent(QPaintEvent *)
{
    drawLines(this, m_progress.shownLines());
}

} // namespace rigwell::gui
