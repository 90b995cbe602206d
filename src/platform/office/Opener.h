#pragma once

#include <QString>

namespace vorta::office {

// Opens a file for viewing in the program the desktop associates with it. Throws vorta::Exception when
// the desktop has no such program or could not start it.
void openWithDesktop(const QString& path);
// Whether the desktop associates a program with the file's type (asked of xdg-mime; true when there is
// nothing to ask, leaving it to the desktop's services).
bool desktopHasProgramFor(const QString& path);

// Starts LibreOffice on the file, the program found on PATH ("libreoffice", else "soffice") and given
// the file's absolute path as its one argument: no shell, no URL built by hand. Throws
// vorta::Exception when it is not installed or cannot be started.
void openWithLibreOffice(const QString& path);

} // namespace vorta::office
