#pragma once

#include "Layout.h"

#include <QFont>

class QPainter;

namespace vorta::report {

// Painting works in hundredths of a millimetre (fonts at whole pixel sizes in that unit stay within
// 0.5% of their point size).
inline constexpr double UnitsPerMm = 100.0;

QFont reportFont(const FontSpec& wanted); // pixel size in units
// The width in mm of one line of text as the painter sets it (quick for digits and Latin letters).
double textWidthMm(const FontSpec& font, const QString& text);
// Half the width in mm of a rule's pen: a rule is drawn inside its box, this far from the box's edge.
double lineHalfWidthMm(const Item& line);
// The text cut to the width (mm) with an ellipsis at its end.
QString elidedText(const FontSpec& font, const QString& text, double widthMm);
// Scales a painter on a device so that one unit is 0.01 mm, the origin at the paper's corner.
void setUpPainter(QPainter& painter, double deviceDotsPerInch);
// Draws one page of the model; page numbers and the print date are filled in here.
void paintPage(const PageModel& model, int index, QPainter& painter);

} // namespace vorta::report
