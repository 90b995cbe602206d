// Logging in to the embedded server at the stored PBKDF2 figure: a right password, a wrong one, and an
// account that does not exist. The last two must cost the same, so that the time taken does not tell
// which accounts exist.

#include "platform/base/Exception.h"
#include "sqlite/EmbeddedDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vorta;

namespace {

double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double loginMs(const QString& dir, const QString& user, const QString& password)
{
    QElapsedTimer timer;
    timer.start();
    try {
        openEmbeddedDatabase(QStringLiteral("bench"), dir, user, password);
    } catch (const Exception&) {
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench"), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    qputenv("VORTA_CONFIG", (tmp.path() + QStringLiteral("/vorta.conf")).toUtf8());
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const QString dir = tmp.path() + QStringLiteral("/data");
    DemoOptions o;
    o.products = 1;
    o.movements = 1;
    o.password = QStringLiteral("bench-password");
    o.rolePassword = QStringLiteral("BENCHROLEPASSWORD");
    o.storeGeneratedSecrets = false;
    createDemoDatabase(dir, o);

    std::vector<double> right, wrong, unknown;
    for (int i = 0; i < rounds; ++i) {
        right.push_back(loginMs(dir, QStringLiteral("vorta$admin"), o.password));
        wrong.push_back(loginMs(dir, QStringLiteral("vorta$admin"), QStringLiteral("not-the-password")));
        unknown.push_back(loginMs(dir, QStringLiteral("nobody"), QStringLiteral("not-the-password")));
    }
    std::printf(
        "login, median of %d: right password %.1f ms, wrong password %.1f ms, unknown account %.1f ms\n",
        rounds, medianMs(right), medianMs(wrong), medianMs(unknown));
    std::printf("login ratio=%.2f target=1.0\n", medianMs(unknown) / medianMs(wrong));
    return 0;
}
