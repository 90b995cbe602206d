// Errors of the online accounting integration: the server records the inconsistencies, the list shows
// them (only when there are any) and prints them, and the table is emptied afterwards on every path.

#include "ErrorFixture.h"
#include "errors/GridFooter.h"
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/base/Exception.h"
#include "platform/base/FormatSettings.h"
#include "platform/data/Variant.h"
#include "platform/widgets/DBGrid.h"
#include "session/U_VORTA.h"
#include "support/Programs.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace vorta;
using namespace vorta::test;

namespace {

struct Document
{
    int empresa;
    QDate data;
    QString especie;
    QString documento;
    double debito, credito;
};

void post(const Document& d)
{
    data::Query q;
    q.sql() << QStringLiteral(
        "BEGIN VORTA_FIS.PKG_CONTABIL.CONTABILIZA_DOCUMENTO(:empresa, :data, :especie, :documento, :chave, "
        ":debito, :credito); END;");
    q.paramByName(QStringLiteral("empresa")).setAsInteger(d.empresa);
    q.paramByName(QStringLiteral("data")).setAsDate(d.data);
    q.paramByName(QStringLiteral("especie")).setAsString(d.especie);
    q.paramByName(QStringLiteral("documento")).setAsString(d.documento);
    q.paramByName(QStringLiteral("chave")).setAsString(QStringLiteral("9") + d.documento);
    q.paramByName(QStringLiteral("debito")).setAsFloat(d.debito);
    q.paramByName(QStringLiteral("credito")).setAsFloat(d.credito);
    q.execSql();
}

QString recorded()
{
    return scalar({QStringLiteral("select count(*) from vorta_fis.inconsistencia_contabilizacao")});
}

// The grid's texts in the order it shows its columns, row by row.
QList<QStringList> gridRows(widgets::DBGrid* grid)
{
    const QHeaderView* header = grid->horizontalHeader();
    QList<QStringList> rows;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        QStringList row;
        for (int v = 0; v < header->count(); ++v) {
            const int logical = header->logicalIndex(v);
            if (!header->isSectionHidden(logical))
                row << grid->model()->index(r, logical).data().toString();
        }
        rows << row;
    }
    return rows;
}

// On both engines: the central server hands the inconsistencies over in its error, the embedded one keeps
// them in the session.
class AccountingErrors : public ErrorHandlingOnEngines
{
protected:
    void TearDown() override
    {
        ErrorHandlingOnEngines::TearDown();
        QLocale::setDefault(QLocale::c());
    }
};

// A batch posting whose documents are inconsistent: the list comes up with what the server recorded, in
// date and kind order, and neither the error dialog nor the error's text is shown.
TEST_P(AccountingErrors, AnAccountingErrorListsTheRecordedInconsistenciesAndEmptiesTheTableAfterwards)
{
    QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
    const Document batch[] = {
        {1, QDate(2026, 3, 5), QStringLiteral("NFE"), QStringLiteral("300"), 100, 90},
        {1, QDate(2026, 3, 10), QStringLiteral("NFE"), QStringLiteral("200"), 50, 40},
        {99, QDate(2026, 3, 10), QStringLiteral("CTE"), QStringLiteral("100"), 0, 0},
    };
    struct
    {
        QString title;
        QStringList headings;
        std::vector<int> widths;
        bool centred = false;
        QList<QStringList> rows;
        QString footer;
        QString recordedWhileShown;
    } seen;
    QPointer<QWidget> list;
    press(
        [&] {
            // Posts every document and reports the first failure at the end.
            std::exception_ptr first;
            for (const Document& d : batch) {
                try {
                    post(d);
                } catch (...) {
                    first = std::current_exception();
                }
            }
            if (first)
                std::rethrow_exception(first);
        },
        [&](QWidget* w) {
            list = w;
            auto* form = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w);
            ASSERT_NE(form, nullptr) << w->objectName().toStdString();
            EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, form);
            seen.title = form->windowTitle();
            const QHeaderView* header = form->cxGrid1->horizontalHeader();
            for (int v = 0; v < header->count(); ++v) {
                const int logical = header->logicalIndex(v);
                if (header->isSectionHidden(logical))
                    continue;
                seen.headings << form->cxGrid1->model()->headerData(logical, Qt::Horizontal).toString();
                seen.widths.push_back(header->sectionSize(logical));
            }
            seen.centred = header->defaultAlignment() == Qt::AlignCenter;
            seen.rows = gridRows(form->cxGrid1);
            seen.footer = form->cxGrid1Footer->text();
            seen.recordedWhileShown = recorded();
            form->B_Sair->click();
        });
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(seen.title, QStringLiteral("Inconsistências Contábeis"));
    EXPECT_EQ(seen.headings, (QStringList{QStringLiteral("Empresa"), QStringLiteral("Data"),
                                          QStringLiteral("Chave"), QStringLiteral("Espécie"),
                                          QStringLiteral("Documento"), QStringLiteral("Descrição")}));
    ASSERT_EQ(seen.widths.size(), 6u);
    EXPECT_EQ(std::vector<int>(seen.widths.begin(), seen.widths.begin() + 5),
              (std::vector<int>{76, 74, 69, 126, 146}));
    EXPECT_TRUE(seen.centred);
    ASSERT_EQ(seen.rows.size(), 4);
    EXPECT_EQ(seen.rows[0],
              (QStringList{QStringLiteral("1"), QStringLiteral("05/03/2026"), QStringLiteral("9300"),
                           QStringLiteral("NFE"), QStringLiteral("300"),
                           QStringLiteral("Lançamento desbalanceado: débito 100,00 e crédito 90,00.")}));
    QStringList order;
    for (const QStringList& row : seen.rows)
        order << row[3] + u' ' + row[4];
    EXPECT_EQ(order, (QStringList{QStringLiteral("NFE 300"), QStringLiteral("CTE 100"),
                                  QStringLiteral("CTE 100"), QStringLiteral("NFE 200")}));
    EXPECT_EQ(seen.footer, QStringLiteral("Total:4"));
    EXPECT_EQ(seen.recordedWhileShown, QStringLiteral("4"));

    // Afterwards the table is empty and nothing stays pending on the server.
    EXPECT_EQ(recorded(), QStringLiteral("0"));
    exec({QStringLiteral("BEGIN VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;")});
    EXPECT_EQ(recorded(), QStringLiteral("0"));
    // The list goes once the event is over, and its global reference with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list.isNull());
    EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, nullptr);
}

// An accounting error that leaves nothing to list, or whose inconsistencies cannot even be recorded (the
// connection is gone), is shown as an ordinary error: a failed operation is never passed over in silence.
TEST_P(AccountingErrors, WithoutAListTheAccountingErrorIsShownInTheDialog)
{
    const QString raw = QStringLiteral(
        "ORA-20100: CTB_ONLINE - Inconsistências na contabilização online do documento 1 (NFE).");
    for (const bool connected : {true, false}) {
        if (!connected)
            connection->db().close();
        QString memo, copied;
        press([&] { throw DatabaseError(raw); },
              [&](QWidget* w) {
                  auto* d = qobject_cast<TF_Erro*>(w);
                  if (!d) {
                      w->close();
                      return;
                  }
                  memo = d->Memo1->toPlainText();
                  d->Copiarinformaestcnicas1->trigger();
                  copied = QGuiApplication::clipboard()->text();
                  d->SpeedButton1->click();
              });
        EXPECT_EQ(memo, raw) << connected;
        const QString technical =
            copied.mid(copied.indexOf(QStringLiteral("****** Mensagem Técnica ******")));
        EXPECT_TRUE(technical.contains(QStringLiteral("\r\n") + raw)) << technical.toStdString();
        // Each failure met on the way is kept: recording, reset and wording.
        EXPECT_EQ(technical.count(QStringLiteral("ORA-03114")), connected ? 0 : 3) << technical.toStdString();
        if (connected) {
            EXPECT_EQ(recorded(), QStringLiteral("0"));
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, nullptr);
}

// The marker counts only as the server writes it: in lower case the error is an ordinary one, and
// inconsistencies pending on the server are neither recorded nor reset.
TEST_P(AccountingErrors, TheMarkerInLowerCaseMakesAnOrdinaryError)
{
    const QString raw = QStringLiteral("ORA-20100: ctb_online - lançamento recusado");
    QString shownBy, memo;
    press(
        [&] {
            try {
                post({1, QDate(2026, 3, 5), QStringLiteral("NFE"), QStringLiteral("300"), 100, 90});
            } catch (const DatabaseError&) {
            }
            throw DatabaseError(raw);
        },
        [&](QWidget* w) {
            shownBy = w->objectName();
            if (auto* d = qobject_cast<TF_Erro*>(w))
                memo = d->Memo1->toPlainText();
            w->close();
        });
    EXPECT_EQ(shownBy, QStringLiteral("F_Erro"));
    EXPECT_EQ(memo, raw);
    exec({QStringLiteral("BEGIN VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;")});
    EXPECT_EQ(recorded(), QStringLiteral("1"));
}

// The list reads its rows as the grid shows them; the footer counts them all, with the thousands separator.
TEST_P(AccountingErrors, TheFooterCountsTheWholeResultNotTheRowsRead)
{
    QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
    const QString longText = QString(300, u'x');
    {
        QSqlDatabase db = connection->db();
        ASSERT_TRUE(db.transaction());
        QSqlQuery q(db);
        // Straight into the session's table, which each engine keeps in its own place.
        const QString table = GetParam() == Engine::Central ? QStringLiteral("pg_temp.inconsistencia_contabilizacao")
                                                            : QStringLiteral("vorta.inconsistencia_contabilizacao");
        ASSERT_TRUE(q.prepare(QStringLiteral("insert into %1 values (1, ?, ?, 'NFE', ?, ?)").arg(table)));
        for (int i = 0; i < 1500; ++i) {
            // The long one alone on the first date: the list orders by date and kind only.
            q.addBindValue(i == 0 ? QStringLiteral("2026-02-28 00:00:00")
                                  : QStringLiteral("2026-03-%1 00:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            q.addBindValue(QString::number(i));
            q.addBindValue(QString::number(i));
            q.addBindValue(i == 0 ? longText : QStringLiteral("Sem valor."));
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(db.commit());
    }
    TF_ProcessarContabilizacaoInconsistencia form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_LT(form.cxGrid1->model()->rowCount(), 1500);
    EXPECT_EQ(form.cxGrid1Footer->text(), QStringLiteral("Total:1.500"));
    // Under the first column, as the column stands.
    const QHeaderView* header = form.cxGrid1->horizontalHeader();
    const int first = header->logicalIndex(0);
    EXPECT_EQ(form.cxGrid1Footer->column(), first);
    const QRect cell = form.cxGrid1Footer->cellRect(first);
    EXPECT_EQ(form.cxGrid1Footer->mapTo(&form, cell.topLeft()).x(),
              form.cxGrid1->viewport()->mapTo(&form, QPoint(header->sectionViewportPosition(first), 0)).x());
    EXPECT_EQ(cell.width(), 76);
    // The grid shows a description's first 250 characters.
    const int description = header->logicalIndex(5);
    EXPECT_EQ(form.cxGrid1->model()->index(0, description).data().toString(), QString(250, u'x'));
    form.close();
}

// The list's print command, its dialog answered with a PDF file; whether the dialog came up.
bool printToPdf(TF_ProcessarContabilizacaoInconsistencia& form, const QString& pdf)
{
    ModalAnswer answer([&](QWidget* w) {
        auto* dialog = qobject_cast<QPrintDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        dialog->done(QDialog::Accepted);
    });
    form.B_Imprime->click();
    return answer.answered();
}

// The printed list: the header's company and period, every description whole (a long one wraps at word
// boundaries, empty lines stay), and the print date and page number in the footer.
TEST_P(AccountingErrors, ThePrintedListShowsEachDescriptionWholeWrappedAtWordsWithItsEmptyLines)
{
    exec({QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(1); END;")});
    QStringList words;
    for (int i = 1; i <= 60; ++i)
        words << QStringLiteral("palavra%1").arg(i);
    const QString longText = words.join(u' ');
    exec({QStringLiteral(
              "insert into vorta_fis.inconsistencia_contabilizacao (codigo_empresa, data, chave, especie, "
              "documento, "
              "descricao_erro) values (1, to_date('05/03/2026', 'DD/MM/YYYY'), '9100', 'NFE', '100', '") +
          longText + QStringLiteral("')")});
    {
        data::Query q;
        q.sql() << QStringLiteral(
            "insert into vorta_fis.inconsistencia_contabilizacao (codigo_empresa, data, chave, especie, "
            "documento, "
            "descricao_erro) values (2, to_date('06/03/2026', 'DD/MM/YYYY'), '9200', 'CTE', '200', :texto)");
        q.paramByName(QStringLiteral("texto"))
            .setAsString(QStringLiteral("Primeira linha\r\n\r\nTerceira linha"));
        q.execSql();
    }
    TF_ProcessarContabilizacaoInconsistencia form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("inconsistencias.pdf"));
    ASSERT_TRUE(printToPdf(form, pdf));
    const QString text = pdfText(pdf);
    ASSERT_FALSE(text.isEmpty());

    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    const QString serverDay = fromDays(DataHoraServidor()).date().toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_TRUE(text.contains(QStringLiteral("Relação Inconsistências Contabilização")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QRegularExpression(QStringLiteral("Empresa: +") + QRegularExpression::escape(NomeEmpresa(1)))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Período: +%1 a %1").arg(serverDay))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Emissão: +%1 +Pag\\.: +1\\n").arg(today))))
        << text.toStdString();

    // The long description: wrapped over several lines, each break between two words, none lost.
    QStringList lines = text.split(u'\n');
    const qsizetype start = lines.indexOf(QRegularExpression(QStringLiteral(".*palavra1 .*")));
    ASSERT_GE(start, 0) << text.toStdString();
    QStringList pieces;
    for (qsizetype i = start; i < lines.size() && lines[i].contains(QStringLiteral("palavra")); ++i)
        pieces << lines[i].mid(lines[i].indexOf(QStringLiteral("palavra"))).trimmed();
    EXPECT_GE(pieces.size(), 3);
    EXPECT_EQ(pieces.join(u' '), longText);

    // The empty line between the other description's two lines stays.
    const qsizetype first = lines.indexOf(QRegularExpression(QStringLiteral(".*Primeira linha *")));
    ASSERT_GE(first, 0) << text.toStdString();
    ASSERT_LT(first + 2, lines.size());
    EXPECT_TRUE(lines[first + 1].trimmed().isEmpty()) << text.toStdString();
    EXPECT_TRUE(lines[first + 2].trimmed() == QStringLiteral("Terceira linha")) << text.toStdString();

    form.close();
}

} // namespace

namespace {

void insertInconsistency(const QString& documento, const QString& descricao)
{
    data::Query q;
    q.sql() << QStringLiteral(
        "insert into vorta_fis.inconsistencia_contabilizacao (codigo_empresa, data, chave, especie, documento, "
        "descricao_erro) values (1, to_date('05/03/2026', 'DD/MM/YYYY'), '9100', 'NFE', :documento, :texto)");
    q.paramByName(QStringLiteral("documento")).setAsString(documento);
    q.paramByName(QStringLiteral("texto")).setAsString(descricao);
    q.execSql();
}

// An accounting error raised from the list of an earlier one: each list goes once its error is handled.
TEST_P(AccountingErrors, AnAccountingErrorWhileTheListIsUpLeavesNoListBehind)
{
    QPointer<QWidget> outer, inner;
    press(
        [&] {
            post({1, QDate(2026, 3, 2), QStringLiteral("NFE"), QStringLiteral("1"), 10, 9});
            throw DatabaseError(QStringLiteral("ORA-20100: CTB_ONLINE - primeiro"));
        },
        [&](QWidget* w) {
            auto* form = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w);
            ASSERT_NE(form, nullptr);
            outer = form;
            // The second list (any modal window but the first) is closed as soon as it shows.
            QTimer closeInner;
            closeInner.setInterval(5);
            QObject::connect(&closeInner, &QTimer::timeout, [&] {
                QWidget* m = QApplication::activeModalWidget();
                if (m && m != form && m->isVisible()) {
                    inner = m;
                    m->close();
                }
            });
            closeInner.start();
            app::guarded(form, [] {
                post({1, QDate(2026, 3, 3), QStringLiteral("NFE"), QStringLiteral("2"), 10, 9});
                throw DatabaseError(QStringLiteral("ORA-20100: CTB_ONLINE - segundo"));
            });
            closeInner.stop();
            EXPECT_NE(inner.data(), nullptr);
            EXPECT_FALSE(outer.isNull()); // still showing
            form->B_Sair->click();
        });
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(outer.isNull());
    EXPECT_TRUE(inner.isNull());
    EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, nullptr);
    EXPECT_EQ(recorded(), QStringLiteral("0"));
}

// A print reads the list's whole query; the grid, which had shown only its first rows, still shows
// every row afterwards.
TEST_P(AccountingErrors, PrintingAListLongerThanOneFetchKeepsTheGridWhole)
{
    exec({QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(1); END;")});
    for (int i = 0; i < 300; ++i)
        insertInconsistency(QStringLiteral("D%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Sem valor."));
    TF_ProcessarContabilizacaoInconsistencia form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_LT(form.cxGrid1->model()->rowCount(), 300);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("l.pdf"));
    ASSERT_TRUE(printToPdf(form, pdf));
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("D299")));
    while (form.cxGrid1->model()->canFetchMore({}))
        form.cxGrid1->model()->fetchMore({});
    ASSERT_EQ(form.cxGrid1->model()->rowCount(), 300);
    const int documento = form.Q_Inconsistencia.fieldIndex(QStringLiteral("DOCUMENTO"));
    QSet<QString> shown;
    for (int r = 0; r < 300; ++r)
        shown << form.cxGrid1->model()->index(r, documento).data().toString();
    EXPECT_EQ(shown.size(), 300);
    form.close();
}

// Descriptions a user meets: one as long as the column holds, one with a word wider than the column, one
// of many short lines; every word prints, none runs into the footer.
TEST_P(AccountingErrors, EveryWordOfALongDescriptionPrints)
{
    exec({QStringLiteral("BEGIN VORTA.PKG_VORTA.SET_EMPRESA(1); END;")});
    QStringList words;
    for (int i = 1; i <= 666; ++i)
        words << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
    insertInconsistency(QStringLiteral("1"), words.join(u' '));
    const QString token = QStringLiteral("VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA:linha_123:"
                                         "CONTA_CONTABIL_INEXISTENTE_NO_PLANO_DE_CONTAS_FIM");
    insertInconsistency(QStringLiteral("2"), QStringLiteral("Erro em ") + token + QStringLiteral(" ok"));
    QStringList lines;
    for (int i = 1; i <= 90; ++i)
        lines << QStringLiteral("linha%1").arg(i);
    insertInconsistency(QStringLiteral("3"), lines.join(QStringLiteral("\r\n")));
    TF_ProcessarContabilizacaoInconsistencia form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("l.pdf"));
    ASSERT_TRUE(printToPdf(form, pdf));
    const QString text = pdfText(pdf);
    for (const QString& w : words) {
        ASSERT_TRUE(text.contains(w)) << w.toStdString();
    }
    for (const QString& l : lines) {
        ASSERT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(l)))) << l.toStdString();
    }
    EXPECT_TRUE(QString(text).remove(u'\n').remove(u' ').contains(token));
    // Each page ends with its own footer, nothing printed after it.
    for (const QString& page : text.split(u'\f', Qt::SkipEmptyParts)) {
        const QString body = page.trimmed();
        if (!body.isEmpty()) {
            EXPECT_TRUE(body.section(u'\n', -1).contains(QStringLiteral("Pag.:"))) << body.right(300).toStdString();
        }
    }
    form.close();
}

INSTANTIATE_TEST_SUITE_P(Engines, AccountingErrors, ::testing::Values(Engine::Embedded, Engine::Central),
                         [](const auto& info) { return std::string(engineName(info.param)); });

} // namespace
