#pragma once

// What the stock balance benchmarks share: the plant they run on, the floor of the preparation (the
// cheapest plain read of the movements it reads, aggregated in a hash table) and the floor of the
// report (its strings, rules, boxes and logo drawn straight with QPdfWriter), and their timing.

#include "platform/report/Layout.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QString>

#include <sqlite3.h>

#include <vector>

namespace vorta::bench {

inline constexpr int FullProducts = 20000;
inline constexpr int FullMovements = 2000000;
inline constexpr int MeasuredWarehouse = 1; // of company 1
inline const QDate EndDate(2026, 6, 30);
inline const char* const BenchUser = "vorta$admin";
inline const char* const BenchPassword = "bench-password";

// A new demo plant in dataDir: `products` products, no demo movements, then `movements` movements in
// its 10 warehouses (every fourth in the measured one) in random order of date, and one process order
// per 1 000 movements.
void buildPlant(const QString& dataDir, int movements, int products);

// Stores the logo of company 1, as a bitmap, in the plant.
void storeCompanyLogo(const QString& dataDir, const QImage& logo);

// The plant's files, read-only, on a connection of their own.
sqlite3* openPlantFiles(const QString& dataDir);

// The floor of the preparation: the measured warehouse's movements and its process orders open on the
// base date, the same columns the preparation reads, summed per product in a hash table. Reads through
// the index or by scanning the table, whichever is cheaper on the data at hand.
class MovementFloor
{
public:
    explicit MovementFloor(sqlite3* db); // tries both reads and keeps the cheaper
    ~MovementFloor();
    MovementFloor(const MovementFloor&) = delete;
    MovementFloor& operator=(const MovementFloor&) = delete;

    size_t run(); // products with stock
    QString plan() const;
    QString choice() const; // which read and what each cost

private:
    struct Sums
    {
        double qIn = 0, qOut = 0, kIn = 0, kOut = 0, vIn = 0, lastKg = 0, lastValue = 0, shipped = 0;
        double pQOut = 0, pQIn = 0, pKOut = 0, pKIn = 0;
        char last[20] = {}; // the latest entry's date, engine form
    };
    // A flat table with open addressing on the product number: the cheapest hash aggregation.
    struct Slot
    {
        sqlite3_int64 product = 0;
        bool used = false;
        Sums sums;
    };
    size_t run(sqlite3_stmt* movements);
    Sums& sumsOf(sqlite3_int64 product);
    std::vector<Slot> table_ = std::vector<Slot>(size_t(1) << 16);
    size_t used_ = 0;
    sqlite3* db_;
    sqlite3_stmt* indexed_ = nullptr;
    sqlite3_stmt* scanned_ = nullptr;
    sqlite3_stmt* orders_ = nullptr;
    sqlite3_stmt* chosen_ = nullptr;
    double indexedMs_ = 0, scannedMs_ = 0;
};

// The floor of the report: a finished page model as bare drawing commands.
struct DrawCommand
{
    enum Kind { Text, Line, Box, Picture } kind = Text;
    QRectF box;          // text, box, picture
    QPointF from, to;    // line
    double penWidth = 0; // line
    int flags = 0;
    int font = 0; // in the list of fonts
    QString text;
    QColor fill;
};

struct DrawList
{
    std::vector<std::vector<DrawCommand>> pages;
    std::vector<QFont> fonts;
    size_t strings = 0;
};

// The commands of the pages of the model (the texts as the engine resolved them, with its text flags).
DrawList drawListOf(const report::PageModel& model);
// Draws them into a PDF file, setting a font or pen only when it changes.
void drawFloor(const DrawList& list, const QImage& logo, const QString& file);

// Timing: the time on the clock and the time the working thread had the processor. On a machine shared
// with other work the second is the stable measure.
struct Times
{
    double wallMs = 0, cpuMs = 0, processCpuMs = 0; // cpuMs: the working thread's
};
double threadCpuMs();
double processCpuMs();

template<class Work>
Times timed(Work&& work)
{
    QElapsedTimer wall;
    const double cpu = threadCpuMs();
    const double process = processCpuMs();
    wall.start();
    work();
    return {double(wall.nsecsElapsed()) / 1e6, threadCpuMs() - cpu, processCpuMs() - process};
}

double median(std::vector<double> v);
double minimum(const std::vector<double>& v);

} // namespace vorta::bench
