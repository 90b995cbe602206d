#pragma once

#include "Layout.h"

#include <QFont>

#include <vector>

class QPainter;

namespace vorta::report {

// Painting works in hundredths of a millimetre (fonts at whole pixel sizes in that unit stay within
// 0.5% of their point size).
inline constexpr double UnitsPerMm = 100.0;

QFont reportFont(const FontSpec& wanted); // pixel size in units
// The width in mm of one line of text as the painter sets it (quick for digits and Latin letters).
double textWidthMm(const FontSpec& font, const QString& text);
// One line of a wrapped text: where it starts in the text and how many characters it holds (its line
// break included), its top and height in mm.
struct WrappedLine
{
    int start = 0, length = 0;
    double top = 0, height = 0;
};
// A multi-line text as it is laid out and printed: line breaks (LF, CRLF, CR) in one form.
QString wrappableText(const QString& text);
// The lines of a multi-line text (in wrappableText's form) set to the width: broken at word boundaries, and
// inside a word only when the word alone is wider than the line; empty lines kept.
std::vector<WrappedLine> wrapLines(const FontSpec& font, double widthMm, const QString& text);
// Half the width in mm of a rule's pen: a rule is drawn inside its box, this far from the box's edge.
double lineHalfWidthMm(const Item& line);
// The text cut to the width (mm) with an ellipsis at its end.
QString elidedText(const FontSpec& font, const QString& text, double widthMm);
// Scales a painter on a device so that one unit is 0.01 mm, the origin at the paper's corner.
void setUpPainter(QPainter& painter, double deviceDotsPerInch);
// Draws one page of the model; page numbers and the print date are filled in here.
void paintPage(const PageModel& model, int index, QPainter& painter);

} // namespace vorta::report
