#pragma once

#include <QStringList>
#include <QTextStream>

namespace vorta {

// The database console: create a demo data directory, run statements, or read them interactively.
int runDbConsole(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err);

} // namespace vorta
