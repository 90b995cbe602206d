#pragma once

// The demo plant the benchmarks start from: known passwords, nothing stored in the settings, the same
// rows every run.

#include "common/DemoPlant.h"

#include <QDate>

namespace vorta::bench {

inline DemoOptions benchDemoOptions(int products)
{
    DemoOptions o;
    o.products = products;
    o.movements = 0;
    o.seed = 1;
    o.endDate = QDate(2026, 6, 30);
    o.password = QStringLiteral("bench-password");
    o.rolePassword = QStringLiteral("BENCHROLEPASSWORD");
    o.storeGeneratedSecrets = false;
    return o;
}

} // namespace vorta::bench
