/*
 * Keeps a single FormatSettings, built on the first call and shared by reference.
 */
#include "FormatSettings.h"

namespace vorta {

FormatSettings& formatSettings()
{
    static FormatSettings settings;
    return settings;
}

} // namespace vorta
