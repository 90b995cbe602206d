/*
 * Paints the button pictures as 32 x 32 pixmaps and hands them out as icons. glyph() looks a
 * picture up in a cache that lives as long as the program and calls draw() on a miss, so later
 * callers share what the first one had painted. Pixmaps need the running application and its GUI
 * thread.
 */
#include "Glyphs.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vorta::widgets {
namespace {

const QColor Navy(0, 0, 128);
const QColor Red(178, 34, 34);
const QColor Green(0, 128, 64);
const QColor Grey(96, 96, 96);

QPixmap draw(Glyph g)
{
    QPixmap pm(32, 32);
    // A new pixmap's content is undefined; cleared first, what stays unpainted lets the button
    // show through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Navy, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (g) {
    case Glyph::Exit: // a door with an arrow leaving it
        p.drawRect(6, 4, 14, 24);
        p.setPen(QPen(Red, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(14, 16, 28, 16);
        p.drawPolyline(QPolygon({QPoint(23, 11), QPoint(28, 16), QPoint(23, 21)}));
        break;
    case Glyph::Locate:
    case Glyph::Search: // a magnifying glass
        p.drawEllipse(QPoint(13, 13), 8, 8);
        // The two share the lens; the handle tells them apart, red for Locate and navy for Search.
        p.setPen(QPen(g == Glyph::Locate ? Red : Navy, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(19, 19, 28, 28);
        break;
    case Glyph::Details: // a sheet with lines
        p.drawRect(7, 3, 18, 26);
        p.setPen(QPen(Grey, 2));
        // Three lines, at y = 9, 14 and 19; the next step, 24, is past the limit.
        for (int y = 9; y <= 23; y += 5)
            p.drawLine(11, y, 21, y);
        break;
    case Glyph::Print: // a printer
        p.drawRect(4, 12, 24, 11);
        p.drawRect(9, 4, 14, 8);
        // The white fill hides the body's lower edge at y = 23, where the paper comes out.
        p.fillRect(10, 20, 12, 9, Qt::white);
        p.drawRect(10, 20, 12, 9);
        break;
    case Glyph::Chart: // bars
        p.setPen(Qt::NoPen);
        p.setBrush(Navy);
        // The bars stand on one baseline: 16 + 12, 8 + 20 and 12 + 16 are all 28.
        p.drawRect(5, 16, 5, 12);
        p.setBrush(Red);
        p.drawRect(13, 8, 5, 20);
        p.setBrush(Green);
        p.drawRect(21, 12, 5, 16);
        break;
    case Glyph::Ok: // a tick
        p.setPen(QPen(Green, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygon({QPoint(5, 17), QPoint(13, 25), QPoint(27, 7)}));
        break;
    case Glyph::Cancel: // a cross
        p.setPen(QPen(Red, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(7, 7, 25, 25);
        p.drawLine(25, 7, 7, 25);
        break;
    case Glyph::Preview: // a screen with a page
        p.drawRect(3, 5, 26, 18);
        p.drawLine(11, 28, 21, 28);
        p.setPen(QPen(Grey, 2));
        p.drawRect(11, 9, 10, 11);
        break;
    case Glyph::First:
    case Glyph::Prior:
    case Glyph::Next:
    case Glyph::Last: { // arrow heads, with a bar at the end they go to
        const bool back = g == Glyph::First || g == Glyph::Prior;
        p.setPen(Qt::NoPen);
        p.setBrush(Navy);
        const QPolygonF head = back ? QPolygonF({QPointF(22, 6), QPointF(22, 26), QPointF(10, 16)})
                                    : QPolygonF({QPointF(10, 6), QPointF(10, 26), QPointF(22, 16)});
        p.drawPolygon(head);
        // The bar stops at x = 9, just short of the head's tip at 10; for Last it starts at 23,
        // past the tip at 22.
        if (g == Glyph::First)
            p.drawRect(6, 6, 3, 20);
        if (g == Glyph::Last)
            p.drawRect(23, 6, 3, 20);
        break;
    }
    case Glyph::Configure: { // a cog
        p.setPen(Qt::NoPen);
        p.setBrush(Grey);
        for (int i = 0; i < 8; ++i) {
            // Each tooth starts from the untouched coordinates; without save and restore the
            // shifts to the centre would add up and carry the teeth off the pixmap.
            p.save();
            p.translate(16, 16);
            p.rotate(i * 45);
            p.drawRect(-3, -14, 6, 6);
            p.restore();
        }
        // The disc's radius of 10 overlaps the teeth, which reach from 8 to 14, so no gap shows.
        p.drawEllipse(QPoint(16, 16), 10, 10);
        p.setBrush(Qt::white);
        p.drawEllipse(QPoint(16, 16), 4, 4);
        break;
    }
    }
    return pm;
}

} // namespace

QIcon glyph(Glyph g)
{
    static QHash<int, QIcon> cache;
    auto it = cache.find(int(g));
    if (it == cache.end())
        it = cache.insert(int(g), QIcon(draw(g)));
    return it.value();
}

} // namespace vorta::widgets
