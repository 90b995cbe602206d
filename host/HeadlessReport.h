#pragma once

#include <QStringList>
#include <QTextStream>

namespace vorta::host {

// Exit statuses of the headless report.
enum ReportStatus {
    ReportWritten = 0,
    ReportRefused = 1, // a check of the screen refused the parameters (its message went to `err`)
    ReportUsage = 2,
    ReportFailed = 3, // logging in, the database or the file failed
};

// Produces a report without a display, through the screen that the user fills: its fields are entered
// and left as the user does it, so the same checks run; their messages go to `err` instead of boxes.
// The QApplication must exist. Returns a ReportStatus.
int runHeadlessReport(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace vorta::host
