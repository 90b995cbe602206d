// A writer killed at any moment leaves every block it committed whole, across the files of the data
// directory: an accounting entry never without its stock movements, nor these without it.

#include "support/Programs.h"
#include "support/TestDatabase.h"
#include "sqlite/EmbeddedDatabase.h"

#include <QDate>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace vorta::test;

namespace {

// One block writes a row of the accounting file and copies a set of movements in the stock file, both
// under the same document.
QByteArray blocks(int round, int count)
{
    QByteArray text;
    for (int k = 0; k < count; ++k) {
        const QByteArray doc = "R" + QByteArray::number(round) + "B" + QByteArray::number(k);
        text += "BEGIN\n"
                "  INSERT INTO vorta_fis.lancamento_contabil (codigo_empresa, data, chave, especie, documento, valor_debito, "
                "valor_credito) VALUES (1, SYSDATE, 'K', 'EST', '"
                + doc
                + "', 1, 1);\n"
                  "  INSERT INTO vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, "
                  "data_movimento, tipo_movimento, especie, documento, quantidade, peso, valor) SELECT codigo_empresa, 5, "
                  "sequencial_produto, data_movimento, tipo_movimento, especie, '"
                + doc
                + "', quantidade, peso, valor FROM vorta_mat.movimento_estoque WHERE codigo_almoxarifado = 1;\n"
                  "END;\n/\n";
    }
    return text;
}

TEST(ConsoleCrash, EveryBlockCommittedBeforeAKillIsWholeInEveryFile)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/data");
    vorta::createDemoDatabase(dir, testDemoOptions(40, 4000, 11));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORTA_PASSWORD"), TestPassword);
    env.insert(QStringLiteral("VORTA_CONFIG"), tmp.path() + QStringLiteral("/vorta.conf"));
    QRandomGenerator random(20261218);
    const int rounds = 200;
    int killedWriting = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess writer;
        writer.setProcessEnvironment(env);
        writer.start(toolPath(QStringLiteral("vorta-db")), {QStringLiteral("console"), dir});
        ASSERT_TRUE(writer.waitForStarted());
        writer.write(blocks(round, 200)); // more than it can run before it is killed
        // Logged in once it prompts; then killed somewhere in its blocks, commits included.
        while (!writer.readAllStandardOutput().contains("SQL>") && writer.state() == QProcess::Running)
            writer.waitForReadyRead(50);
        ASSERT_EQ(writer.state(), QProcess::Running) << writer.readAllStandardError().toStdString();
        QThread::usleep(random.bounded(1000, 300000));
        if (writer.state() == QProcess::Running)
            ++killedWriting;
        writer.kill();
        writer.waitForFinished();
    }
    EXPECT_GT(killedWriting, rounds / 2);

    // What every block wrote, after the crashes, read by a plain connection to the files: the first to
    // read a file rolls back what a killed writer left of an unfinished block.
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("crash-check"));
    c.setDatabaseName(dir + QStringLiteral("/catalog.db"));
    ASSERT_TRUE(c.open());
    for (const char* schema : {"vorta_fis", "vorta_mat"}) {
        QSqlQuery attach(c);
        ASSERT_TRUE(attach.exec(QStringLiteral("ATTACH DATABASE '%1/%2.db' AS %2").arg(dir, QLatin1String(schema))));
    }
    QSqlQuery perBlock(c);
    ASSERT_TRUE(perBlock.exec(QStringLiteral("SELECT (SELECT count(*) FROM vorta_mat.movimento_estoque WHERE codigo_almoxarifado = 1)")));
    ASSERT_TRUE(perBlock.next());
    const qlonglong movementsPerBlock = perBlock.value(0).toLongLong();
    ASSERT_GT(movementsPerBlock, 0);

    QSqlQuery q(c);
    ASSERT_TRUE(q.exec(QStringLiteral(
        "SELECT d.documento, (SELECT count(*) FROM vorta_fis.lancamento_contabil l WHERE l.documento = d.documento), "
        "(SELECT count(*) FROM vorta_mat.movimento_estoque m WHERE m.documento = d.documento) "
        "FROM (SELECT documento FROM vorta_fis.lancamento_contabil WHERE chave = 'K' "
        "      UNION SELECT documento FROM vorta_mat.movimento_estoque WHERE codigo_almoxarifado = 5 AND documento LIKE 'R%B%') d")))
        << q.lastError().text().toStdString();
    int committed = 0;
    QStringList partial;
    while (q.next()) {
        ++committed;
        if (q.value(1).toLongLong() != 1 || q.value(2).toLongLong() != movementsPerBlock)
            partial << QStringLiteral("%1: %2 entry, %3 movements").arg(q.value(0).toString()).arg(q.value(1).toLongLong()).arg(q.value(2).toLongLong());
    }
    EXPECT_GT(committed, rounds / 2);
    EXPECT_TRUE(partial.isEmpty()) << partial.join(u'\n').toStdString();
    for (const char* check : {"PRAGMA main.integrity_check", "PRAGMA vorta_fis.integrity_check", "PRAGMA vorta_mat.integrity_check"}) {
        QSqlQuery integrity(c);
        ASSERT_TRUE(integrity.exec(QString::fromLatin1(check)));
        ASSERT_TRUE(integrity.next());
        EXPECT_EQ(integrity.value(0).toString(), QStringLiteral("ok")) << check;
    }
    q.finish();
    perBlock.finish();
    c.close();
    c = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("crash-check"));
}

} // namespace
