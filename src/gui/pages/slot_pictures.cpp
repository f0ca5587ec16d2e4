/*
 * Makes the pixmaps of the slot panel. A slot picture is read from its file beside the program and
 * stretched to the size asked for; if the file is missing or unreadable, a module is painted
 * instead. The controller body is painted as a processor part followed by one dark opening per
 * slot. All sizes are in pixels, and the shapes are placed at fractions of them.
 */
#include "gui/pages/slot_pictures.h"

#include "core/platform/app_paths.h"

#include <QFileInfo>
#include <QPainter>

namespace rigwell::gui {

using app::SlotPicture;

namespace {

void drawModule(QPainter &p, QSize size, SlotPicture picture)
{
    const QRectF body(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    p.setPen(QColor(70, 70, 70));
    p.setBrush(QColor(214, 216, 220));
    p.drawRect(body);
    const double w = size.width();
    const double h = size.height();
    // Status light.
    p.setBrush(picture == SlotPicture::Alarm ? QColor(220, 40, 40) : QColor(40, 190, 70));
    p.drawEllipse(QPointF(w / 2, h * 0.08), w * 0.14, w * 0.14);
    // Name strip.
    p.setBrush(QColor(40, 70, 120));
    p.drawRect(QRectF(w * 0.15, h * 0.16, w * 0.7, h * 0.1));
    // Module39x2 and Module39x4 get two or four port blocks; every other picture gets eight
    // terminal screws instead.
    const int ports = picture == SlotPicture::Module39x2 ? 2 : picture == SlotPicture::Module39x4 ? 4 : 0;
    if (ports > 0) {
        p.setBrush(QColor(90, 90, 90));
        // The ports share 60% of the height. On a 100-pixel icon with 4 ports, each step is 15
        // pixels and each block 10.5 high, the first at 32.
        const double step = h * 0.6 / ports;
        for (int i = 0; i < ports; ++i)
            p.drawRect(QRectF(w * 0.2, h * 0.32 + i * step, w * 0.6, step * 0.7));
        return;
    }
    // Terminal screws.
    p.setBrush(QColor(150, 150, 150));
    for (int i = 0; i < 8; ++i)
        p.drawEllipse(QPointF(w / 2, h * (0.36 + i * 0.075)), w * 0.12, w * 0.12);
}

} // namespace

QPixmap slotPicture(SlotPicture picture, const platform::AppPaths &paths, QSize size)
{
    const QString file = app::slotPictureFile(picture);
    // No file name or an empty size returns a null pixmap before any disk access.
    if (file.isEmpty() || size.isEmpty())
        return {};
    const QString path = paths.resolve(file);
    if (QFileInfo(path).isFile()) {
        const QPixmap fromFile(path);
        // An image that fails to load falls through to the painted module.
        if (!fromFile.isNull())
            return fromFile.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap drawn(size);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    drawModule(painter, size, picture);
    return drawn;
}

QPixmap controllerPicture(int slotCount, QSize size, int processorWidth)
{
    QPixmap drawn(size);
    drawn.fill(Qt::transparent);
    // An empty size or no slots returns the transparent pixmap without painting.
    if (size.isEmpty() || slotCount <= 0)
        return drawn;
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    p.setPen(QColor(50, 50, 50));
    p.setBrush(QColor(96, 100, 108));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    // Processor part with its lights and network port.
    p.setBrush(QColor(44, 62, 96));
    p.drawRect(QRectF(3, 3, processorWidth - 6, h - 6));
    p.setBrush(QColor(40, 190, 70));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(processorWidth * 0.3, h * (0.12 + i * 0.08)), 2.5, 2.5);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(processorWidth * 0.2, h * 0.6, processorWidth * 0.6, h * 0.14));
    // Slot openings.
    const double slotWidth = (w - processorWidth - 3) / slotCount;
    p.setBrush(QColor(30, 30, 34));
    for (int i = 0; i < slotCount; ++i)
        p.drawRect(QRectF(processorWidth + i * slotWidth + 1, 4, slotWidth - 2, h - 8));
    return drawn;
}

} // namespace rigwell::gui
