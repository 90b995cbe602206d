// What report sessions pay while another desk writes, under each journal of the data directory's files.
// Readers are sessions that run the screen's preparation and read both report queries through, over
// and over; the writer is a session that runs blocks writing two files (one accounting entry and about a
// thousand stock movements under the same document) back to back. Each is a process of its own, as
// desks are. Every round runs, for each journal, the readers alone and the readers beside the writer;
// the journals alternate within a round. Printed: the medians over the rounds of each phase's median and
// 95th percentile of a reader's pass, and of the writer's block.
//
// Usage: bench_blocks [movements] [rounds] [seconds per phase] [readers]

#include "BenchMeasure.h"
#include "StockBench.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "reports/U_RFechamentoEstoqueV2.h"
#include "sqlite/EmbeddedDatabase.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vorta;
using namespace vorta::bench;

namespace {

constexpr int Products = 2000;
// Base names of the data directory's database files. Both journal switches below walk this list,
// so a file left out of it would keep whatever mode it had under both journals.
const char* const Files[] = {"catalog", "vorta_fis", "vorta_ven", "vorta_mat", "vorta_pec", "vorta_pcp"};

// Takes the sample by value because it sorts it, and picks the nearest rank without interpolating.
// Of 7 values, p = 0.5 gives int(3.5) = index 3, the middle one, and p = 0.95 gives int(6.2) =
// index 6, the largest; of 4 values, p = 0.5 gives index 2, the upper of the middle two.
double percentile(std::vector<double> v, double p)
{
    // With no values, size() - 1 would wrap around to a huge index. A phase without passes
    // therefore counts as 0 ms.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Says it is ready (logged in, warmed) and reads when to stop: every session of a phase starts together.
qint64 readyThenEnd()
{
    std::printf("ready\n");
    // Standard output is a pipe to the parent, which looks for this word before it sends the end
    // time, so the word has to leave the buffer before the read below blocks.
    std::fflush(stdout);
    char line[64] = {};
    // If the parent closes the pipe without sending a time, 0 is a moment long past and the
    // caller's loop ends before its first pass.
    if (!std::fgets(line, sizeof line, stdin))
        return 0;
    return QByteArray(line).trimmed().toLongLong();
}

// A session of its own: passes until the end it is given (ms since the epoch), each pass's milliseconds
// printed on a line.
int runRole(const QString& role, const QString& dataDir)
{
    openEmbeddedDatabase(QStringLiteral("bench"), dataDir, QString::fromLatin1(BenchUser), QString::fromLatin1(BenchPassword));
    data::Database db(QStringLiteral("Data_Base"));
    db.adopt(QStringLiteral("bench"));
    QElapsedTimer timer;
    if (role == QLatin1String("reader")) {
        auto form = std::make_unique<TF_RFechamentoEstoqueV2>();
        data::Query& prepara = form->Q_PreparaDados;
        form->Q_Relatorio.setForwardOnly(true);
        form->Q_Resumo.setForwardOnly(true);
        prepara.paramByName(QStringLiteral("custo")).setAsInteger(1);
        prepara.paramByName(QStringLiteral("data_base")).setAsDate(EndDate);
        prepara.paramByName(QStringLiteral("tabela_preco_estoque")).setAsFloat(1);
        prepara.paramByName(QStringLiteral("codigo_almoxarifado")).setAsFloat(MeasuredWarehouse);
        prepara.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(1);
        for (const char* p : {"linha", "grupo_sif", "sequencial_produto"})
            prepara.paramByName(QString::fromLatin1(p)).setAsFloat(0);
        prepara.execSql(); // warm
        const qint64 end = readyThenEnd();
        // The clock is looked at only between passes: a pass begun just before the end runs to
        // completion and is still counted.
        while (QDateTime::currentMSecsSinceEpoch() < end) {
            timer.start();
            prepara.execSql();
            // readThrough() closes and reopens the query, so each pass fetches the rows its own
            // preparation has just produced.
            bench::readThrough(form->Q_Relatorio);
            bench::readThrough(form->Q_Resumo);
            std::printf("%.3f\n", double(timer.nsecsElapsed()) / 1e6);
        }
        return 0;
    }
    data::Query block;
    // The movements are read from warehouse 1 and written to warehouse 5, so the copies never
    // match the SELECT's own condition and each block copies the same rows, however many blocks
    // ran before it.
    block.sql() << QStringLiteral("BEGIN")
                << QStringLiteral("  INSERT INTO vorta_fis.lancamento_contabil (codigo_empresa, data, chave, especie, documento, "
                                  "valor_debito, valor_credito) VALUES (1, SYSDATE, 'BENCH', 'EST', :doc, 1, 1);")
                << QStringLiteral("  INSERT INTO vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, "
                                  "data_movimento, tipo_movimento, especie, documento, quantidade, peso, valor) "
                                  "SELECT codigo_empresa, 5, sequencial_produto, data_movimento, tipo_movimento, especie, :doc, "
                                  "quantidade, peso, valor FROM vorta_mat.movimento_estoque "
                                  "WHERE codigo_almoxarifado = 1 AND sequencial_produto < 200;")
                << QStringLiteral("END;");
    const qint64 end = readyThenEnd();
    // This branch sends the same two inserts straight to the connection and writes its times to
    // stderr only. The parent then gets no block times, and the writer columns of the result come
    // out as 0.
    if (qEnvironmentVariableIsSet("BLOCKS_TRACE")) { // where a block's time goes, step by step
        QSqlDatabase conn = QSqlDatabase::database(QStringLiteral("bench"));
        for (int k = 0; QDateTime::currentMSecsSinceEpoch() < end; ++k) {
            QStringList steps;
            for (const QString& sql :
                 {QStringLiteral("BEGIN IMMEDIATE"),
                  QStringLiteral("INSERT INTO vorta_fis.lancamento_contabil (codigo_empresa, data, chave, especie, documento, "
                                 "valor_debito, valor_credito) VALUES (1, '2026-01-01 00:00:00', 'BENCH', 'EST', 'T%1', 1, 1)").arg(k),
                  QStringLiteral("INSERT INTO vorta_mat.movimento_estoque (codigo_empresa, codigo_almoxarifado, sequencial_produto, "
                                 "data_movimento, tipo_movimento, especie, documento, quantidade, peso, valor) "
                                 "SELECT codigo_empresa, 5, sequencial_produto, data_movimento, tipo_movimento, especie, 'T%1', "
                                 "quantidade, peso, valor FROM vorta_mat.movimento_estoque "
                                 "WHERE codigo_almoxarifado = 1 AND sequencial_produto < 200").arg(k),
                  QStringLiteral("COMMIT")}) {
                timer.start();
                QSqlQuery q(conn);
                const bool ok = q.exec(sql);
                // A trailing "!" marks a step that failed, as in "12.3!"; the steps after it still
                // run.
                steps << QStringLiteral("%1%2").arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 1).arg(ok ? "" : "!");
            }
            std::fprintf(stderr, "block steps ms: %s\n", qPrintable(steps.join(u' ')));
        }
        return 0;
    }
    for (int k = 0; QDateTime::currentMSecsSinceEpoch() < end; ++k) {
        // The end time differs from phase to phase and k from block to block, so each block has a
        // document number of its own: with an end of 5000, B5000-0, then B5000-1.
        block.paramByName(QStringLiteral("doc")).setAsString(QStringLiteral("B%1-%2").arg(end).arg(k));
        // Started after the parameter is bound, so that only the block's execution is timed.
        timer.start();
        block.execSql();
        std::printf("%.3f\n", double(timer.nsecsElapsed()) / 1e6);
    }
    return 0;
}

// Holds every file of the data directory open in write-ahead-log mode, as a session of an earlier version
// would: the server then leaves the files in that mode.
class WalHolder
{
public:
    explicit WalHolder(const QString& dataDir)
    {
        for (const char* f : Files) {
            sqlite3* db = nullptr;
            sqlite3_open(QDir(dataDir).filePath(QStringLiteral("%1.db").arg(QLatin1String(f))).toUtf8().constData(), &db);
            // The SELECT makes this connection really read the file. While it stays open in this
            // mode, no other connection can get the exclusive lock needed to switch the file back.
            sqlite3_exec(db, "PRAGMA journal_mode = WAL; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
            handles_.push_back(db);
        }
    }
    ~WalHolder()
    {
        for (sqlite3* db : handles_)
            sqlite3_close(db);
    }

private:
    // Owned here and closed by the destructor, so a holder must not be copied: both copies would
    // close the same handles.
    std::vector<sqlite3*> handles_;
};

// SQLite stores write-ahead mode in the file itself, so it outlasts the holder that set it and has
// to be switched off explicitly. That works only while no other connection has the file open.
void useRollbackJournal(const QString& dataDir)
{
    for (const char* f : Files) {
        sqlite3* db = nullptr;
        sqlite3_open(QDir(dataDir).filePath(QStringLiteral("%1.db").arg(QLatin1String(f))).toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

// Times in milliseconds. The passes of all readers are pooled, so a faster reader adds more
// values; the writer's list stays empty in a phase without one.
struct Phase
{
    std::vector<double> reader, writer;
};

// Starts this same program once per session with --role, hands all of them one end time, then
// gathers the times they print. The readers take the first indexes and the writer, if there is
// one, the last, which is how the output is sorted afterwards.
Phase runPhase(const QString& dataDir, int readers, bool writing, int seconds)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    const QString self = QCoreApplication::applicationFilePath();
    for (int i = 0; i < readers + (writing ? 1 : 0); ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(self, {QStringLiteral("--role"), i < readers ? QStringLiteral("reader") : QStringLiteral("writer"), dataDir});
        processes.push_back(std::move(p));
    }
    for (auto& p : processes) {
        // A session that has stopped running ends its wait too, so one that fails while logging in
        // cannot hang the phase; its exit code is reported further down.
        while (!p->readAllStandardOutput().contains("ready") && p->state() == QProcess::Running)
            p->waitForReadyRead(100);
    }
    // Computed after the waits, so that start-up takes nothing from the measured seconds. An
    // absolute time gives every session the same end, whenever it reads the line; the newline
    // completes its fgets().
    const QByteArray end = QByteArray::number(QDateTime::currentMSecsSinceEpoch() + qint64(seconds) * 1000) + '\n';
    for (auto& p : processes) {
        p->write(end);
        // No event loop runs in this process, so the buffered line is pushed into the pipe by this
        // wait.
        p->waitForBytesWritten();
    }
    Phase phase;
    for (size_t i = 0; i < processes.size(); ++i) {
        QProcess& p = *processes[i];
        // Waits without a limit, since a session still finishes the pass it is in when the end
        // comes.
        p.waitForFinished(-1);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            std::fprintf(stderr, "a session failed (exit %d)\n", p.exitCode());
        // The output ends in a newline, so the last piece of the split is empty and is passed
        // over. Other text that is not a number is shown on stderr and kept out of the sample.
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            bool ok = false;
            const double ms = line.toDouble(&ok);
            if (ok)
                (int(i) < readers ? phase.reader : phase.writer).push_back(ms);
            else if (!line.isEmpty())
                std::fprintf(stderr, "a session said: %s\n", line.constData());
        }
    }
    return phase;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The sessions inherit this setting, and they create the report form without needing a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        // Has to come before the counts are read: a session started by runPhase() would otherwise
        // take "--role" for the number of movements and build a plant of its own.
        if (args.size() == 3 && args.at(0) == QLatin1String("--role"))
            return runRole(args.at(1), args.at(2));
        const int movements = !args.isEmpty() ? args.at(0).toInt() : 200000;
        // Seven rounds is the least: asking for 3 runs 7, asking for 12 runs 12.
        const int rounds = std::max(7, args.size() > 1 ? args.at(1).toInt() : 7);
        const int seconds = args.size() > 2 ? args.at(2).toInt() : 4;
        const int readers = args.size() > 3 ? args.at(3).toInt() : 2;

        QTemporaryDir tmp;
        // Set before the plant is built and before any session starts, since the sessions inherit
        // the environment.
        qputenv("VORTA_CONFIG", (tmp.path() + QStringLiteral("/vorta.conf")).toUtf8());
        const QString dataDir = tmp.path() + QStringLiteral("/data");
        buildPlant(dataDir, movements, Products);
        std::printf("data: %d products, %d movements (%d in warehouse %d); %d readers, %d s a phase, %d rounds\n", Products,
                    movements, (movements + 3) / 4, MeasuredWarehouse, readers, seconds, rounds);

        // The order matters: index 1 is the one for which the loop below creates a WalHolder.
        const char* journals[] = {"rollback", "wal"};
        // [journal][writing] -> per-round medians and 95th percentiles
        std::vector<double> readerMedian[2][2], readerP95[2][2], writerMedian[2], writerP95[2];
        for (int round = 0; round < rounds; ++round) {
            for (int j = 0; j < 2; ++j) {
                // Round 0 runs rollback then wal, round 1 wal then rollback. The writer's rows
                // stay in the files, so the data grows as the run goes on, and alternating keeps
                // that growth from always falling on the same journal.
                const int journal = (round + j) % 2;
                // Lives through both phases of this journal and is destroyed at the end of the
                // iteration, so its handles are closed before useRollbackJournal() next switches
                // the files.
                std::unique_ptr<WalHolder> holder;
                if (journal == 1)
                    holder = std::make_unique<WalHolder>(dataDir);
                else
                    useRollbackJournal(dataDir);
                for (int writing = 0; writing < 2; ++writing) {
                    const Phase phase = runPhase(dataDir, readers, writing, seconds);
                    if (qEnvironmentVariableIsSet("BLOCKS_TRACE"))
                        std::fprintf(stderr, "round %d %s %s: %zu passes, %zu blocks\n", round, journals[journal],
                                     writing ? "writing" : "alone", phase.reader.size(), phase.writer.size());
                    readerMedian[journal][writing].push_back(percentile(phase.reader, 0.5));
                    readerP95[journal][writing].push_back(percentile(phase.reader, 0.95));
                    if (writing) {
                        writerMedian[journal].push_back(percentile(phase.writer, 0.5));
                        writerP95[journal].push_back(percentile(phase.writer, 0.95));
                    }
                }
            }
        }
        for (int journal = 0; journal < 2; ++journal) {
            // Each figure is a median over the rounds. The p95 ones are therefore the middle
            // round's 95th percentile, not that of all passes together, and a single disturbed
            // round moves them little.
            std::printf("blocks journal=%s reader_ms=%.1f reader_p95_ms=%.1f reader_writing_ms=%.1f reader_writing_p95_ms=%.1f "
                        "writer_block_ms=%.1f writer_block_p95_ms=%.1f\n",
                        journals[journal], percentile(readerMedian[journal][0], 0.5), percentile(readerP95[journal][0], 0.5),
                        percentile(readerMedian[journal][1], 0.5), percentile(readerP95[journal][1], 0.5),
                        percentile(writerMedian[journal], 0.5), percentile(writerP95[journal], 0.5));
        }
        return 0;
    } catch (const std::exception& e) {
        // Sessions end here too: their message reaches the terminal through the forwarded error
        // channel, and the exit code 1 makes runPhase() report the failure.
        std::fprintf(stderr, "bench_blocks: %s\n", e.what());
        return 1;
    }
}
