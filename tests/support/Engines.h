#pragma once

// Suites whose cases run on each engine's plant: the embedded server and the central one.

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <string>

namespace vorta::test {

inline std::string engineTestName(const ::testing::TestParamInfo<Engine>& info)
{
    return engineName(info.param);
}

} // namespace vorta::test

// Runs every TEST_P of the suite once on each engine; the fixture reads the engine with GetParam().
#define VORTA_ON_EACH_ENGINE(Suite)                                                                              \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                                     \
                             ::testing::Values(::vorta::test::Engine::Embedded, ::vorta::test::Engine::Central), \
                             ::vorta::test::engineTestName)
