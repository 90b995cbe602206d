#include "PgCluster.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Stops the shared PostgreSQL cluster, if a test started one, once every test has run (failed ones too),
// while the application object still stands.
class PgClusterStop : public ::testing::Environment
{
public:
    void TearDown() override { vorta::test::PgCluster::stopShared(); }
};

} // namespace

// Every test process runs on the offscreen platform with settings of its own, so that nothing reads or
// writes the user's.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configDir;
    qputenv("VORTA_CONFIG", (configDir.path() + QStringLiteral("/vorta.conf")).toUtf8());
    for (const char* name : {"VORTA_USER", "VORTA_PASSWORD", "VORTA_ROLE", "VORTA_ROLE_PASSWORD", "VORTA_DATA_DIR",
                             "VORTA_FIXED_DATE", "VORTA_CLOCK_OFFSET"})
        qunsetenv(name);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PgClusterStop);
    return RUN_ALL_TESTS();
}
