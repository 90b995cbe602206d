#pragma once

namespace vorta {

// Registers every database server this build carries with the data layer (platform/data/Servers.h), each
// under its Qt SQL driver. Harmless when called again.
void registerServers();

} // namespace vorta
