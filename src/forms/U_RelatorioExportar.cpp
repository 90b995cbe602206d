/*
 * Turns the consult form it inherits from into a save dialog, where the locate command writes a
 * file. The user chooses a format and a path, and B_LocalizaClick then passes either Q_Registro or
 * ppRelatorio to F_Print_Form5, which does the export. FormCreate makes that print form and
 * FormDestroy deletes it; the constructor and destructor call them, so it is there for as long as
 * the dialog is. The caller supplies the query and the report before the user saves.
 */
#include "U_RelatorioExportar.h"

#include "C_Print_Form5.h"
#include "platform/app/Application.h"
#include "platform/app/MessageBox.h"
#include "platform/base/Exception.h"
#include "platform/widgets/Glyphs.h"
#include "platform/widgets/ToolbarButton.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using vorta::app::guarded;

TF_RelatorioExportar* F_RelatorioExportar = nullptr;

TF_RelatorioExportar::TF_RelatorioExportar(QWidget* parent)
    : TF_Consult_Form5(parent)
{
    setObjectName(QStringLiteral("F_RelatorioExportar"));
    // Hidden rather than deleted, so that code of the base form can still reach these buttons.
    b_detalhe->hide();
    b_imprime->hide();
    b_grafico->hide();

    // Placed by coordinates below the toolbar strip.
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setGeometry(8, 52, 60, 21);
    cxComboFormaExportar = new QComboBox(this);
    cxComboFormaExportar->setObjectName(QStringLiteral("cxComboFormaExportar"));
    // The order matters: B_LocalizaClick tests the index, not the text. Index 0 is the workbook
    // and any other index goes to the PDF export.
    cxComboFormaExportar->addItems({QStringLiteral("Excel"), QStringLiteral("PDF")});
    cxComboFormaExportar->setGeometry(72, 52, 219, 21);
    Label11 = new QLabel(this);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label11->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label11->setGeometry(8, 80, 60, 21);
    caminho = new QLineEdit(this);
    caminho->setObjectName(QStringLiteral("caminho"));
    caminho->setGeometry(72, 80, 331, 21);
    b_arquivo = new QToolButton(this);
    b_arquivo->setObjectName(QStringLiteral("b_arquivo"));
    b_arquivo->setAutoRaise(true);
    b_arquivo->setIcon(vorta::widgets::glyph(vorta::widgets::Glyph::Search));
    b_arquivo->setGeometry(405, 80, 20, 22);
    b_arquivo->setFocusPolicy(Qt::TabFocus);
    // The guard catches what the handler throws, since an exception must not travel back through
    // Qt's signal delivery.
    connect(b_arquivo, &QToolButton::clicked, this, [this] { guarded(this, [this] { b_arquivoClick(b_arquivo); }); });

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setDefaultSuffix(QStringLiteral("xlsx"));
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
    // A file that exists is replaced without a question by the workbook export, and asked about by the PDF
    // export itself.
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);

    // Nothing is laid out automatically, so the minimum size must cover the fixed coordinates: the
    // search button ends at x = 405 + 20 = 425 and y = 80 + 22 = 102, inside 440 by 120.
    setMinimumSize(440, 120);
    resize(440, 120);
    // Must follow the creation of both labels, because the check in retranslateUi looks at Label1
    // alone.
    retranslateUi();
    FormCreate(this);
}

TF_RelatorioExportar::~TF_RelatorioExportar()
{
    FormDestroy(this);
}

void TF_RelatorioExportar::retranslateUi()
{
    TF_Consult_Form5::retranslateUi();
    // Label1 is null until the constructor makes it; a call before that sets only the base form's
    // texts.
    if (!Label1)
        return;
    setWindowTitle(tr("Exportar"));
    // "&Sair" keeps Alt+S; the save command answers to Alt+L, the letter of the locate command it stands in for.
    B_Localiza->setText(tr("Sa&lvar"));
    B_Localiza->setToolTip(tr("Salvar"));
    Label1->setText(tr("Formato"));
    Label11->setText(tr("Caminho"));
}

void TF_RelatorioExportar::FormCreate(QObject* Sender)
{
    TF_Consult_Form5::FormCreate(Sender);
    F_Print_Form5 = new TF_Print_Form5;
    // The application keeps a guarded pointer, so the delete in FormDestroy does not lead to a
    // second one when the application object goes.
    vorta::app::Application::instance().own(F_Print_Form5);
    F_Print_Form5->FormCreate(F_Print_Form5);
}

void TF_RelatorioExportar::FormShow(QObject* Sender)
{
    TF_Consult_Form5::FormShow(Sender);
    // The format returns to Excel each time the form is shown; this override leaves the path
    // alone.
    cxComboFormaExportar->setCurrentIndex(0);
}

void TF_RelatorioExportar::FormDestroy(QObject* Sender)
{
    TF_Consult_Form5::FormDestroy(Sender);
    delete F_Print_Form5;
    F_Print_Form5 = nullptr;
}

void TF_RelatorioExportar::b_arquivoClick(QObject*)
{
    // Cancelling the file dialog keeps whatever path was already in the field.
    if (SaveDialog1->exec() == QDialog::Accepted && !SaveDialog1->selectedFiles().isEmpty())
        caminho->setText(SaveDialog1->selectedFiles().constFirst());
}

void TF_RelatorioExportar::B_LocalizaClick(QObject* Sender)
{
    TF_Consult_Form5::B_LocalizaClick(Sender);
    const QString path = caminho->text();
    if (path.isEmpty()) {
        vorta::app::showMessage(vorta::app::MessageType::Information,
                                tr("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!"), this);
        // The message is modal, so the focus moves to the path field once the user has closed it.
        caminho->setFocus();
        return;
    }
    if (cxComboFormaExportar->currentIndex() == 0) {
        F_Print_Form5->exportar_excel2(Q_Registro, path);
        return;
    }
    // A path that already names a PDF file is taken as it is.
    const bool isPdf = path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    // The ending is added, not exchanged: "saldo" becomes "saldo.pdf" and "saldo.v2" becomes
    // "saldo.v2.pdf", while "SALDO.PDF" stays as typed because case is ignored.
    F_Print_Form5->exportar_pdf(ppRelatorio, isPdf ? path : path + QStringLiteral(".pdf"));
}
