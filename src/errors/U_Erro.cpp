/*
 * Shows an exception's message in a small modal dialog, worded by the database, and keeps the raw
 * text for copying. Translate chooses the path: a message with the accounting marker goes to the
 * inconsistency list, the rest to showError. When the list fails or reports nothing to show,
 * showInconsistencies falls back on showError and hands over the failures met on the way.
 * showError sets the memo and sMensagemTecnica together, and the copy command later puts both on
 * the clipboard.
 */
#include "U_Erro.h"

#include "ErrorPictures.h"
#include "U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/app/Application.h"
#include "platform/base/Exception.h"
#include "platform/data/Query.h"
#include "platform/widgets/FormFont.h"

#include <QAction>
#include <QClipboard>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

using vorta::app::guarded;

TF_Erro* F_Erro = nullptr;

namespace {

const QColor Navy(0, 0, 128);
const QString Crlf = QStringLiteral("\r\n");

// The program's own exceptions carry their text as a QString and are asked for it directly; for
// the others what() is read as UTF-8.
QString messageOf(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const vorta::Exception*>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

// Runs a statement block on a temporary query on "Data_Base".
void runBlock(const QStringList& lines)
{
    vorta::data::Query q;
    // The lines are joined with nothing between them, so each must bring its own blanks: without
    // the leading spaces "BEGIN" would run into the next word.
    q.sql() << lines.join(QString());
    q.execSql();
}

} // namespace

TF_Erro::TF_Erro(QWidget* parent)
    : TranslatedDialog(parent)
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(479, 208);
    setFont(vorta::widgets::formFont());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Created first, so the button, sign and memo made after it lie above the background.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 479, 209);
    Image1->setPixmap(vorta::errors::errorBackground(QSize(479, 209), devicePixelRatioF()));

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(270, 169, 100, 25);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Clicking the button leaves the focus in the memo, where the Enter shortcut works.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    SpeedButton1->setFont(vorta::widgets::formFont(8, true));
    QPalette navyText = SpeedButton1->palette();
    navyText.setColor(QPalette::ButtonText, Navy);
    navyText.setColor(QPalette::WindowText, Navy);
    navyText.setColor(QPalette::Text, Navy);
    SpeedButton1->setPalette(navyText);
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { guarded(SpeedButton1, [this] { SpeedButton1Click(SpeedButton1); }); });

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(164, 14, 53, 57);
    Image2->setAlignment(Qt::AlignCenter);
    Image2->setAttribute(Qt::WA_TranslucentBackground);
    Image2->setPixmap(vorta::errors::warningSign(QSize(48, 49), devicePixelRatioF()));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(159, 71, 305, 90);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setFocusPolicy(Qt::StrongFocus);
    Memo1->setFont(vorta::widgets::formFont());
    // Puts PopupMenu1 in place of the text edit's own menu.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette memoPal = Memo1->palette();
    memoPal.setColor(QPalette::Text, Navy);
    memoPal.setColor(QPalette::Base, Qt::white);
    Memo1->setPalette(memoPal);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = new QAction(this);
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Fechar1 = new QAction(this);
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    // Key_Enter is the one on the keypad and Key_Return the main one; both must close the dialog.
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
    // Limits the shortcut to the focus of a widget that holds the action, which is why the memo is
    // given it below.
    Fechar1->setShortcutContext(Qt::WidgetShortcut);
    PopupMenu1->addAction(Copiarinformaestcnicas1);
    PopupMenu1->addAction(Fechar1);
    Memo1->addAction(Fechar1); // its shortcut works while the memo has the focus
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(at)); });
    connect(Copiarinformaestcnicas1, &QAction::triggered, this, [this] {
        guarded(Copiarinformaestcnicas1, [this] { Copiarinformaestcnicas1Click(Copiarinformaestcnicas1); });
    });
    connect(Fechar1, &QAction::triggered, this,
            [this] { guarded(Fechar1, [this] { SpeedButton1Click(Fechar1); }); });

    // Focus given to the dialog lands in the memo, and with it the Enter shortcut.
    setFocusProxy(Memo1);
    // Comes last because it sets texts on the button and both actions, which must exist by then.
    retranslateUi();
}

void TF_Erro::retranslateUi()
{
    setWindowTitle(tr("Mensagem"));
    SpeedButton1->setText(tr("&OK"));
    Copiarinformaestcnicas1->setText(tr("Copiar informações técnicas"));
    Fechar1->setText(tr("Fechar"));
}

void TF_Erro::keyPressEvent(QKeyEvent* event)
{
    // No cancel key: only the OK command closes the dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Passed on, Escape would make QDialog reject and close.
        event->accept();
        return;
    }
    TranslatedDialog::keyPressEvent(event);
}

void TF_Erro::Translate(QObject*, const std::exception& E)
{
    const QString message = messageOf(E);
    if (message.contains(QLatin1String(AccountingMarker), Qt::CaseSensitive))
        showInconsistencies(message);
    else
        showError(message, {});
}

// Asks the server's catalogue for the user's wording. The message goes in as a bound parameter, so
// quotes in it need no escaping. A failing query throws, and showError catches it.
QString TF_Erro::wordingOf(const QString& message)
{
    vorta::data::Query q;
    q.sql() << QStringLiteral("select vorta.pkg_erro.mensagem_erro(:1) mensagem from dual");
    q.paramByName(QStringLiteral("1")).setAsString(message);
    q.open();
    return q.fieldByName(QStringLiteral("mensagem")).asString();
}

void TF_Erro::showError(const QString& message, const QStringList& problems)
{
    // The technical text starts with the raw message; each further problem follows after an empty
    // line.
    QString technical = message;
    for (const QString& p : problems)
        technical += Crlf + Crlf + p;
    QString shown;
    try {
        shown = wordingOf(message);
    } catch (const std::exception& e) {
        // Without the server's wording (a lost connection, say) the raw message is all there is to show,
        // but for a lost connection, which the server's catalogue cannot word once it is gone.
        static const QRegularExpression lost(QStringLiteral("ORA-0(3113|3114|3135)"));
        // Matches ORA-03113, ORA-03114 and ORA-03135. The test is on the message being shown, not
        // on the failure of the wording query.
        shown = lost.match(message).hasMatch() ? tr("A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.")
                                               : message;
        // The reason why the wording failed is kept for the copied text only; the memo does not
        // show it.
        technical += Crlf + Crlf + tr("A mensagem não pôde ser traduzida: %1").arg(messageOf(e));
    }
    sMensagemTecnica = technical;
    setMemoText(shown);
    if (isVisible()) {
        // An error raised while the dialog is up: it takes the place of the one shown, in the same dialog.
        raise();
        activateWindow();
        // The first exec() is still running and will end with the OK command; a second one must
        // not be started on the same dialog.
        return;
    }
    centreOnScreen();
    Memo1->setFocus();
    exec();
}

void TF_Erro::showInconsistencies(const QString& message)
{
    QStringList problems;
    bool listed = false;
    try {
        // Must run before reopen(): it writes the inconsistencies that the list is to show.
        runBlock({QStringLiteral("BEGIN"),
                  QStringLiteral("  VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;"),
                  QStringLiteral("END;")});
        // Releases the list this call made, also when a nested error has pointed the global at another
        // one meanwhile; destroyed once the current event has been handled, its destructor clears the
        // global when it still names it.
        struct Release
        {
            QPointer<TF_ProcessarContabilizacaoInconsistencia> own;
            ~Release()
            {
                if (own)
                    own->deleteLater();
            }
        } release;
        // Cleared before the new list is built, so a constructor that throws does not leave the
        // global on an older one.
        F_ProcessarContabilizacaoInconsistencia = nullptr;
        auto* list = new TF_ProcessarContabilizacaoInconsistencia;
        // Handed over at once, so the list is released however the block is left, also when a
        // later call throws.
        release.own = list;
        vorta::app::Application::instance().own(list);
        F_ProcessarContabilizacaoInconsistencia = list;
        if (list->reopen()) {
            // Set before exec(): if something fails while the list is up, only that failure is
            // reported afterwards, not the original message again.
            listed = true;
            list->exec();
        }
    } catch (const std::exception& e) {
        problems << messageOf(e);
    }
    try {
        // In a try block of its own, so the clearing is attempted even if the writing or the list
        // failed, and only after the list has been closed.
        runBlock({QStringLiteral("BEGIN"),
                  QStringLiteral("  VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;"),
                  QStringLiteral("  DELETE VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO;"),
                  QStringLiteral("END;")});
    } catch (const std::exception& e) {
        problems << messageOf(e);
    }
    // A failed operation is never left unreported: without the list the user sees the error itself, and a
    // failure after the list was shown is shown on its own.
    if (!listed)
        showError(message, problems);
    else if (!problems.isEmpty())
        showError(problems.first(), problems.mid(1));
}

void TF_Erro::setMemoText(const QString& text)
{
    QString plain = text;
    // The order matters: with lone carriage returns replaced first, each CR LF pair would become
    // two line breaks.
    plain.replace(Crlf, QStringLiteral("\n")).replace(u'\r', u'\n');
    Memo1->setPlainText(plain);
}

void TF_Erro::centreOnScreen()
{
    // Centres on the whole primary screen, taskbar included; without a screen the dialog stays
    // where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->geometry()).topLeft());
}

void TF_Erro::SpeedButton1Click(QObject*)
{
    accept();
}

void TF_Erro::Copiarinformaestcnicas1Click(QObject*)
{
    QString text = QStringLiteral("****** Mensagem Exibida ******") + Crlf;
    QStringList lines;
    const QString shown = Memo1->toPlainText();
    if (!shown.isEmpty()) {
        lines = shown.split(u'\n');
        // Text ending in a line break splits into one empty part too many: "a\nb\n" gives "a", "b"
        // and "". That last part is dropped so that no extra line is copied.
        if (lines.last().isEmpty())
            lines.removeLast();
    }
    // The memo holds bare line feeds, so each line gets its CR LF back for the clipboard.
    for (const QString& line : lines)
        text += line + Crlf;
    text += Crlf + Crlf;
    text += QStringLiteral("****** Mensagem Técnica ******") + Crlf;
    text += sMensagemTecnica + Crlf;
    QGuiApplication::clipboard()->setText(text);
}
