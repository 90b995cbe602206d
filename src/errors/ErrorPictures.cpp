/*
 * Paints the error dialog's two pictures onto pixmaps made for the screen's pixel density. Both
 * functions start from blank(), after which coordinates are in logical units, and paint from back
 * to front. The background has a band of fixed width, and the white field takes the rest; the
 * sign's shapes are fractions of its disc's diameter and scale with it.
 */
#include "ErrorPictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace vorta::errors {
namespace {

const QColor Navy(0, 0, 128);
const QColor BandTop(24, 64, 160);
const QColor BandBottom(8, 32, 112);
const QColor Frame(24, 64, 160);

QPixmap blank(const QSize& size, qreal ratio)
{
    // The pixmap is made in device pixels, 96 x 98 for 48 x 49 at ratio 2; setting the ratio lets
    // the painter go on in logical units.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QFont sansFont(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace

QPixmap errorBackground(const QSize& size, qreal ratio)
{
    QPixmap pixmap = blank(size, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF all(0, 0, size.width(), size.height());
    p.fillRect(all, Qt::white);

    // The band ends a little before the sign and the message, which stand at x = 159 and beyond.
    const QRectF band(0, 0, 140, size.height());
    QLinearGradient shade(band.topLeft(), band.bottomLeft());
    shade.setColorAt(0, BandTop);
    shade.setColorAt(1, BandBottom);
    p.fillRect(band, shade);
    // A lighter stripe along the band's edge sets it off from the white field.
    p.fillRect(QRectF(band.right() - 4, 0, 4, size.height()), QColor(96, 136, 208));

    p.setPen(Qt::white);
    p.setFont(sansFont(30, true));
    // The 4 units of the lighter stripe are left out, so the text is centred on the dark part of
    // the band.
    const QRectF name(0, 56, band.width() - 4, 40);
    p.drawText(name, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("VORTA"));
    p.setFont(sansFont(11, false));
    p.drawText(QRectF(0, name.bottom(), band.width() - 4, 18), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Sistemas Corporativos"));

    QPen pen(Frame);
    pen.setWidthF(1);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Moved in by half a unit, the line of width 1 lies wholly inside the picture.
    p.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
    return pixmap;
}

QPixmap warningSign(const QSize& size, qreal ratio)
{
    QPixmap pixmap = blank(size, ratio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();
    // One less than the shorter side leaves half a unit around the smoothed edge: 48 x 49 gives a
    // disc of 47 at (0.5, 1).
    const qreal d = std::min(w, h) - 1;
    const QRectF disc((w - d) / 2, (h - d) / 2, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(Navy);
    p.drawEllipse(disc);

    // The mark: a bar narrowing towards its foot, and a dot under it.
    const qreal cx = disc.center().x();
    const qreal top = disc.top() + d * 0.18, foot = disc.top() + d * 0.62;
    QPainterPath bar;
    bar.moveTo(cx - d * 0.075, top);
    bar.lineTo(cx + d * 0.075, top);
    bar.lineTo(cx + d * 0.04, foot);
    bar.lineTo(cx - d * 0.04, foot);
    bar.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(bar);
    const qreal dot = d * 0.13;
    p.drawEllipse(QRectF(cx - dot / 2, disc.top() + d * 0.70, dot, dot));
    return pixmap;
}

} // namespace vorta::errors
