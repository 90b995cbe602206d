#pragma once

#include <QString>

#include <vector>

namespace vorta::xlsx {

// What one worksheet of a finished workbook must hold.
struct SheetContent
{
    QString name;
    qint64 rows = 0; // rows written: cells or row settings
    // The rows as they were passed on (what the sheet's data starts with), when known: length and CRC-32.
    qint64 rowBytes = -1;
    quint32 rowBytesCrc = 0;
};

// Reads a finished workbook back with no help from its writer: every member of the archive inflates to
// its recorded length and checksum, every XML part is whole, the parts a workbook needs are there, and
// worksheet n (sheet<n>.xml, in the order given) holds its rows. Streams: memory does not grow with the
// file. Empty when all holds, else what does not, in words for the user.
QString readBack(const QString& path, const std::vector<SheetContent>& sheets);

} // namespace vorta::xlsx
