// The error dialog as the application's exception handler: errors raised by a window's command on each
// engine's database, shown in the server's wording with the raw text one copy away.

#include "ErrorFixture.h"
#include "platform/base/Exception.h"
#include "support/Errors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

using namespace vorta;
using namespace vorta::test;

namespace {

const QString Crlf = QStringLiteral("\r\n");

QString copyText(const QStringList& shownLines, const QString& technical)
{
    QString text = QStringLiteral("****** Mensagem Exibida ******") + Crlf;
    for (const QString& line : shownLines)
        text += line + Crlf;
    return text + Crlf + Crlf + QStringLiteral("****** Mensagem Técnica ******") + Crlf + technical + Crlf;
}

// What the dialog showed when it came up, and the clipboard after its copy command.
struct Seen
{
    QString objectName;
    QString memo;
    QString copied;
    bool memoHadFocus = false;
};

std::function<void(QWidget*)> copyAndClose(Seen& seen)
{
    return [&seen](QWidget* w) {
        seen.objectName = w->objectName();
        auto* dialog = qobject_cast<TF_Erro*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        seen.memo = dialog->Memo1->toPlainText();
        seen.memoHadFocus = QApplication::focusWidget() == dialog->Memo1;
        QGuiApplication::clipboard()->clear();
        dialog->Copiarinformaestcnicas1->trigger();
        seen.copied = QGuiApplication::clipboard()->text();
        dialog->SpeedButton1->click();
    };
}

const QStringList DuplicateCompany{
    QStringLiteral("insert into vorta_fis.empresa (codigo_empresa, razao_social) values (1, 'Outra')")};

TEST_P(ErrorHandlingOnEngines, ADatabaseErrorOfACommandIsShownInTheServersWordingWithItsRawTextOneCopyAway)
{
    const QString raw = errorOf([] { exec(DuplicateCompany); });
    // Each engine names the key its own way.
    ASSERT_TRUE(raw.contains(QStringLiteral("unique constraint"))) << raw.toStdString();

    Seen seen;
    press([] { exec(DuplicateCompany); }, copyAndClose(seen));
    EXPECT_EQ(seen.objectName, QStringLiteral("F_Erro"));
    EXPECT_EQ(seen.memo, QStringLiteral("Registro já cadastrado: já existe um registro com esta chave."));
    EXPECT_TRUE(seen.memoHadFocus);
    EXPECT_EQ(seen.copied, copyText({seen.memo}, raw));
    EXPECT_FALSE(dialog->isVisible());
}

// One dialog serves every error: each replaces the texts of the one before, and the copy command copies
// the last one's.
TEST_P(ErrorHandlingOnEngines, ErrorsInARowEachReplaceTheTextsOfTheOneBefore)
{
    const struct
    {
        QString raised;
        QString memo;
        QString copied;
    } cases[] = {
        {QStringLiteral("ORA-01403: no data found"), QStringLiteral("Nenhum registro encontrado."),
         copyText({QStringLiteral("Nenhum registro encontrado.")},
                  QStringLiteral("ORA-01403: no data found"))},
        // Texts are shown as they are, never as markup; their line breaks stay.
        {QStringLiteral("<b>Falhou</b>\r\nsegunda linha\n"), QStringLiteral("<b>Falhou</b>\nsegunda linha\n"),
         copyText({QStringLiteral("<b>Falhou</b>"), QStringLiteral("segunda linha")},
                  QStringLiteral("<b>Falhou</b>\r\nsegunda linha\n"))},
        // Nothing to show: the headings and the empty lines alone.
        {QString(), QString(), copyText({}, QString())},
    };
    for (const auto& c : cases) {
        Seen seen;
        press([&] { throw DatabaseError(c.raised); }, copyAndClose(seen));
        EXPECT_EQ(seen.memo, c.memo) << c.raised.toStdString();
        EXPECT_EQ(seen.copied, c.copied) << c.raised.toStdString();
    }
    EXPECT_EQ(handled, 3);
}

TEST_F(ErrorHandling, TheSilentAbortShowsNothing)
{
    press([] { throw SilentAbort(); }, [](QWidget* w) { w->close(); }, false);
    EXPECT_EQ(handled, 0);
}

// Only the OK command closes the dialog: Enter in the message does, Esc does not.
TEST_F(ErrorHandling, EnterClosesTheDialogAndEscDoesNot)
{
    bool stillUpAfterEsc = false;
    bool buttonTakesFocus = true;
    press([] { throw Exception(QStringLiteral("Falha qualquer")); },
          [&](QWidget* w) {
              auto* d = qobject_cast<TF_Erro*>(w);
              ASSERT_NE(d, nullptr);
              buttonTakesFocus = d->SpeedButton1->focusPolicy() != Qt::NoFocus;
              QTest::keyClick(d->Memo1, Qt::Key_Escape);
              stillUpAfterEsc = d->isVisible();
              QTest::keyClick(d->Memo1, Qt::Key_Return);
          });
    EXPECT_TRUE(stillUpAfterEsc);
    EXPECT_FALSE(buttonTakesFocus);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// An error raised while the dialog is up takes the place of the one shown, in the same dialog: Qt
// cannot run a second modal loop for it.
QStringList& warnings()
{
    static QStringList list;
    return list;
}

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        warnings() << text;
}

TEST_P(ErrorHandlingOnEngines, AnErrorRaisedWhileTheDialogIsUpReplacesItsTexts)
{
    warnings().clear();
    const QtMessageHandler before = qInstallMessageHandler(keepWarning);
    Seen seen;
    int loops = 0;
    press(
        [&] {
            ++loops;
            throw DatabaseError(QStringLiteral("ORA-01403: no data found"));
        },
        [&](QWidget* w) {
            auto* d = qobject_cast<TF_Erro*>(w);
            ASSERT_NE(d, nullptr);
            window.command = [] { throw DatabaseError(QStringLiteral("ORA-01400: cannot insert NULL")); };
            window.B_Grava->click(); // returns at once: the dialog shown takes the new texts
            copyAndClose(seen)(w);
        });
    qInstallMessageHandler(before);
    EXPECT_EQ(loops, 1);
    EXPECT_EQ(handled, 2);
    EXPECT_FALSE(warnings().join(u'\n').contains(QStringLiteral("Recursive")))
        << warnings().join(u'\n').toStdString();
    EXPECT_EQ(seen.memo, QStringLiteral("Campo obrigatório não informado."));
    EXPECT_EQ(seen.copied, copyText({seen.memo}, QStringLiteral("ORA-01400: cannot insert NULL")));
    EXPECT_FALSE(dialog->isVisible());
}

// When the wording cannot be looked up (the connection is gone), the raw message is shown, but a lost
// connection is worded as the catalogue words it, and the lookup's failure joins the technical text.
TEST_P(ErrorHandlingOnEngines, WithoutTheConnectionTheRawMessageIsShownAndTheLookupsFailureIsKept)
{
    connection->db().close();
    const QString lookupFailed =
        QStringLiteral("A mensagem não pôde ser traduzida: ORA-03114: não há conexão com o banco de dados: ela foi fechada.");
    const struct
    {
        QString raw;
        QString shown;
    } cases[] = {
        {QStringLiteral("ORA-01400: cannot insert NULL"), QStringLiteral("ORA-01400: cannot insert NULL")},
        {QStringLiteral("ORA-03113: end-of-file on communication channel"),
         QStringLiteral("A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.")},
        {QStringLiteral("ORA-03114: não há conexão com o banco de dados: ela foi fechada."),
         QStringLiteral("A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.")},
    };
    for (const auto& c : cases) {
        Seen seen;
        press([&] { throw DatabaseError(c.raw); }, copyAndClose(seen));
        EXPECT_EQ(seen.memo, c.shown);
        EXPECT_EQ(seen.copied, copyText({c.shown}, c.raw + Crlf + Crlf + lookupFailed));
    }
}

TEST_F(ErrorHandling, TheDialogIsABorderlessWindowCentredOnTheScreen)
{
    QRect geometry;
    press([] { throw Exception(QStringLiteral("x")); },
          [&](QWidget* w) {
              geometry = w->frameGeometry();
              w->close();
          });
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(geometry, QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(479, 208),
                                            QGuiApplication::primaryScreen()->geometry()));
}

VORTA_ON_EACH_ENGINE(ErrorHandlingOnEngines);

} // namespace
