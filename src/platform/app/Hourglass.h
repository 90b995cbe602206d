#pragma once

#include <QGuiApplication>

namespace vorta::app {

// The hourglass cursor for the life of the guard; the previous cursor comes back on every path.
class Hourglass
{
public:
    Hourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QGuiApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

} // namespace vorta::app
