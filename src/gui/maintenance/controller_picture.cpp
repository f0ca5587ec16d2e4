/*
 * Paints a schematic front view of a controller in fixed drawing units of 640 by 240, scaled
 * uniformly and centred in the widget. paintEvent draws the case and face, then the model name,
 * LED display, COM1 connector and LAN socket. It then draws, depending on the model, either a
 * terminal row with the init pins ringed or a DIP switch set to Init, and finally the power input.
 * Every helper draws in the painter's current transform; mark and fittedText save and restore the
 * painter around their changes.
 */
#include "gui/maintenance/controller_picture.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace rigwell::gui::maintenance {

namespace {

// The drawing's own units; the painter scales them to the widget, proportions kept.
constexpr int kWidth = 640;
constexpr int kHeight = 240;

const QColor kCase(0x4A, 0x55, 0x60);
const QColor kPanel(0xDC, 0xE1, 0xE6);
const QColor kMark(0xD0, 0x20, 0x20);
const QColor kMetal(0xA8, 0xB0, 0xB8);

// Draws `text` centred in `box` (drawing units), in the largest size up to `maxPixel` units that
// fits it. Text is laid out in device pixels, untransformed: the glyphs come from the font's own
// cache rather than from one made per scale.
void fittedText(QPainter &p, const QRectF &box, const QString &text, int maxPixel, bool bold = false)
{
    // m11 is the horizontal scale; paintEvent scales both axes equally, so it is the drawing's
    // scale. A 320 by 120 widget gives 0.5, so a maxPixel of 24 starts the search at 12 pixels.
    const qreal scale = p.transform().m11();
    const QRectF device = p.transform().mapRect(box);
    QFont font = p.font();
    font.setBold(bold);
    // Tries sizes from largest to smallest and stops at the first that fits in both width and
    // height; if none fits, the loop ends at 1 pixel and that size is used.
    for (int px = std::max(1, int(maxPixel * scale)); px >= 1; --px) {
        font.setPixelSize(px);
        const QFontMetricsF fm(font);
        if (fm.horizontalAdvance(text) <= device.width() && fm.height() <= device.height())
            break;
    }
    p.save();
    // Drawing untransformed, in the rectangle already mapped to device pixels, keeps the chosen
    // pixel size exact on screen.
    p.resetTransform();
    p.setFont(font);
    p.drawText(device, Qt::AlignCenter, text);
    p.restore();
}

// A red ring around `area` and its callout below or above it.
void mark(QPainter &p, const QRectF &area, const QString &callout, bool above = false)
{
    p.save();
    p.setPen(QPen(kMark, 3));
    p.setBrush(Qt::NoBrush);
    // The ring sits 5 units outside the area on each side, with corners rounded by 6 units.
    p.drawRoundedRect(area.adjusted(-5, -5, 5, 5), 6, 6);
    // The callout box is 180 by 22 and centred on the area: 8 units below it, or 34 units above it
    // (its height plus a 12-unit gap).
    const QRectF text(area.center().x() - 90, above ? area.top() - 34 : area.bottom() + 8, 180, 22);
    fittedText(p, text, callout, 16, true);
    p.restore();
}

// The 9-pin serial connector, its label above.
void com1(QPainter &p, const QPointF &at)
{
    // A trapezoid 80 units wide at the top and 64 at the bottom, 34 units high.
    QPainterPath shell;
    shell.moveTo(at.x(), at.y());
    shell.lineTo(at.x() + 80, at.y());
    shell.lineTo(at.x() + 72, at.y() + 34);
    shell.lineTo(at.x() + 8, at.y() + 34);
    shell.closeSubpath();
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(kMetal);
    p.drawPath(shell);
    p.setBrush(Qt::black);
    // Five pins on the top row and four below, each 12 units apart; the lower row is offset by 6
    // units so its pins sit between the upper ones.
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(at.x() + 16 + i * 12, at.y() + 11), 2.6, 2.6);
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(at.x() + 22 + i * 12, at.y() + 23), 2.6, 2.6);
    mark(p, QRectF(at, QSizeF(80, 34)), QStringLiteral("COM1"), true);
}

// The LAN socket.
void lan(QPainter &p, const QPointF &at)
{
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(kMetal);
    p.drawRect(QRectF(at, QSizeF(46, 38)));
    p.setBrush(Qt::black);
    p.drawRect(QRectF(at.x() + 8, at.y() + 8, 30, 22));
    p.setPen(Qt::black);
    fittedText(p, QRectF(at.x() - 10, at.y() - 26, 66, 20), QStringLiteral("LAN"), 14);
}

// The LED display that counts while the controller starts in initial mode.
void display(QPainter &p, const QRectF &area)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x20, 0x20));
    p.drawRoundedRect(area, 4, 4);
    p.setPen(QColor(0xFF, 0x40, 0x30));
    QFont font = p.font();
    font.setFamily(QStringLiteral("Monospace"));
    p.setFont(font);
    fittedText(p, area.adjusted(4, 2, -4, -2), QStringLiteral("8.8.8.8"), 30, true);
}

// A row of screw terminals; the named pins are marked.
void terminals(QPainter &p, const QRectF &area, const QStringList &names, const QStringList &marked)
{
    // Each terminal gets an equal share of the width: a 240-unit area with four names gives 60
    // units per terminal.
    const qreal pitch = area.width() / names.size();
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(QColor(0x2E, 0x7D, 0x32));
    p.drawRect(area);
    QRectF first;
    QRectF last;
    for (int i = 0; i < names.size(); ++i) {
        const QRectF cell(area.left() + i * pitch, area.top(), pitch, area.height());
        p.setPen(QPen(Qt::black, 1.2));
        p.setBrush(kMetal);
        p.drawEllipse(QRectF(cell.center().x() - 7, cell.top() + 6, 14, 14));
        p.drawLine(QPointF(cell.center().x() - 5, cell.top() + 13), QPointF(cell.center().x() + 5, cell.top() + 13));
        p.setPen(Qt::white);
        fittedText(p, QRectF(cell.left() + 1, cell.top() + 22, cell.width() - 2, area.height() - 24), names[i], 11);
        // The ring spans from the first marked cell to the last, including any unmarked cells
        // between them. For the 4988E, INIT* and GND are cells 2 and 3, so the ring covers the
        // right half of the area.
        if (marked.contains(names[i])) {
            // A QRectF with zero width and height counts as null, and every cell has a positive
            // size, so null here means no marked cell has been seen yet.
            first = first.isNull() ? cell : first;
            last = cell;
        }
    }
    if (!first.isNull())
        mark(p, first.united(last), marked.join(QStringLiteral(" + ")));
}

// The two-position DIP switch, set to "Init".
void dipSwitch(QPainter &p, const QRectF &area)
{
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(QColor(0x15, 0x65, 0xC0));
    p.drawRect(area);
    // The slot takes the middle 40% of the switch's width and sits 8 units in from its top and
    // bottom.
    const QRectF slot(area.left() + area.width() * 0.3, area.top() + 8, area.width() * 0.4, area.height() - 16);
    p.setBrush(Qt::white);
    p.drawRect(slot);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawRect(QRectF(slot.left() + 2, slot.top() + 2, slot.width() - 4, slot.height() / 2 - 2));   // lever up: Init
    p.setPen(Qt::black);
    fittedText(p, QRectF(area.right() + 4, area.top(), 70, area.height() / 2), QStringLiteral("Init"), 14, true);
    fittedText(p, QRectF(area.right() + 4, area.center().y(), 70, area.height() / 2), QStringLiteral("Normal"), 12);
    mark(p, area, QStringLiteral("DIP switch to Init"));
}

QString modelName(ControllerPicture::Model model)
{
    switch (model) {
    case ControllerPicture::Model::M4988E:
        return QStringLiteral("4988E");
    case ControllerPicture::Model::Q3500:
        return QStringLiteral("Q-3500");
    case ControllerPicture::Model::QN3500:
        return QStringLiteral("QN-3500");
    case ControllerPicture::Model::M4986EX:
        return QStringLiteral("4986EX");
    }
    return {};
}

} // namespace

ControllerPicture::ControllerPicture(Model model, QWidget *parent) : QWidget(parent), m_model(model)
{
    // The minimum size is a quarter of the drawing (160 by 60) and the size hint is half of it
    // (320 by 120), both in the drawing's proportions.
    setMinimumSize(kWidth / 4, kHeight / 4);
    setToolTip(modelName(model) + QStringLiteral(" front: COM1 and the initial-mode setting"));
}

QSize ControllerPicture::sizeHint() const
{
    return {kWidth / 2, kHeight / 2};
}

void ControllerPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing's units onto the largest rectangle of its proportions that the widget holds.
    const qreal scale = std::min(width() / qreal(kWidth), height() / qreal(kHeight));
    p.translate((width() - kWidth * scale) / 2, (height() - kHeight * scale) / 2);
    p.scale(scale, scale);

    const QRectF body(10, 10, kWidth - 20, kHeight - 20);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(kCase);
    p.drawRoundedRect(body, 12, 12);
    const QRectF face = body.adjusted(12, 12, -12, -12);
    p.setBrush(kPanel);
    p.drawRoundedRect(face, 8, 8);

    p.setPen(Qt::black);
    fittedText(p, QRectF(face.left() + 12, face.top() + 8, 150, 30), modelName(m_model), 24, true);
    display(p, QRectF(face.left() + 14, face.top() + 48, 130, 44));
    com1(p, QPointF(face.left() + 200, face.top() + 56));
    lan(p, QPointF(face.left() + 320, face.top() + 54));

    // The initial-mode area is 240 by 46 units near the bottom of the face. The terminal rows fill
    // it, while the DIP switch sits 120 units in and 6 units higher, at 50 by 52 units.
    const QRectF initArea(face.left() + 220, face.bottom() - 86, 240, 46);
    switch (m_model) {
    case Model::M4988E:
        terminals(p, initArea, {QStringLiteral("D+"), QStringLiteral("D-"), QStringLiteral("INIT*"), QStringLiteral("GND")},
                  {QStringLiteral("INIT*"), QStringLiteral("GND")});
        break;
    case Model::Q3500:
        terminals(p, initArea,
                  {QStringLiteral("+Vs"), QStringLiteral("GND"), QStringLiteral("INIT*"), QStringLiteral("INIT*COM")},
                  {QStringLiteral("INIT*"), QStringLiteral("INIT*COM")});
        break;
    case Model::QN3500:
    // Both of these models use the same DIP switch drawing.
    case Model::M4986EX:
        dipSwitch(p, QRectF(initArea.left() + 120, initArea.top() - 6, 50, 52));
        break;
    }
    // The power input, for the procedure's power off and on.
    p.setPen(Qt::black);
    p.setBrush(QColor(0x2E, 0x7D, 0x32));
    p.drawRect(QRectF(face.left() + 14, face.bottom() - 70, 90, 40));
    p.setPen(Qt::white);
    fittedText(p, QRectF(face.left() + 16, face.bottom() - 68, 86, 36), QStringLiteral("POWER"), 14, true);
}

} // namespace rigwell::gui::maintenance
