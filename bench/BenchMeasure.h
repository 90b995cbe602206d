#pragma once

// What several benchmarks measure alike.

#include "platform/data/Query.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace vorta::bench {

// Reads every value of every row, as the report does, and closes the query again.
inline qint64 readThrough(data::Query& q)
{
    q.close();
    q.open();
    qint64 cells = 0;
    for (; !q.eof(); q.next()) {
        for (int c = 0; c < q.fieldCount(); ++c)
            cells += q.currentValue(c).isValid() ? 1 : 0;
    }
    q.close();
    return cells;
}

// The process's peak resident memory so far.
inline double peakResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

} // namespace vorta::bench
