#pragma once

#include "forms/C_Print_Form5.h"
#include "platform/data/Query.h"
#include "platform/data/Variant.h"
#include "platform/report/Pipeline.h"
#include "platform/report/ReportModel.h"
#include "reports/StockBalanceReport.h"

#include <QComboBox>
#include <QDateEdit>

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;
class TNumEdit;

// A drop-down list over a query's rows: each entry shows one column and stands for another (the key);
// the current entry is the query's current row.
class TDBLookupComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TDBLookupComboBox(QWidget* parent = nullptr);

    // Fills the list from the query's rows (the query must be open).
    void setListSource(vorta::data::Query* query, const QString& keyField, const QString& listField);
    vorta::data::Query* listSource() const { return query_; }
    // The key of the current entry; null when none. Setting a key no entry has leaves the list empty.
    vorta::Variant KeyValue() const;
    void setKeyValue(const vorta::Variant& key);

    // Runs when the list closes, after the chosen entry became current.
    std::function<void(QObject* Sender)> OnCloseUp;

    void showPopup() override;
    void hidePopup() override;

private:
    bool popupOpen_ = false;
    vorta::data::Query* query_ = nullptr;
    QString keyField_;
};

// A date edit that Tab leaves, as it leaves any other field (Qt's moves between the date's sections).
class TDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// The radio group of the cost basis: four items, chosen by index.
class TRadioGroup : public QWidget
{
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);
    void setItems(const QStringList& captions);
    int ItemIndex() const;
    void setItemIndex(int index);
    QRadioButton* item(int index) const;
    int count() const;

    // Runs when the user picks an item.
    std::function<void(QObject* Sender)> OnClick;

private:
    QButtonGroup* group_ = nullptr;
};

// The stock balance report screen "EST27 - Saldo Estoque".
class TF_RFechamentoEstoqueV2 : public TF_Print_Form5
{
    Q_OBJECT
public:
    explicit TF_RFechamentoEstoqueV2(QWidget* parent = nullptr);
    ~TF_RFechamentoEstoqueV2() override;

    // Shows the screen: modally after a check of the server's clock (the form is destroyed when it
    // ends), or modelessly. When reading the server's clock fails the form is destroyed before the
    // error goes on. The form must have been created with new.
    void Executar(bool Modal);

    // Caption labels.
    QLabel* Label1 = nullptr; // "Empresa"
    QLabel* Label2 = nullptr; // "Almoxarifado"
    QLabel* Label3 = nullptr; // "Linha"
    QLabel* Label5 = nullptr; // "Produto"
    QLabel* Label6 = nullptr; // "Grupo SIF"
    QLabel* Label8 = nullptr; // "Data Base"
    QLabel* Label9 = nullptr; // "Valor Unitário Baseado em"

    TDBLookupComboBox* DBLookupComboBox1 = nullptr;
    TNumEdit* NumEdit1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* Label4 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    TNumEdit* nedt_produto = nullptr;
    QToolButton* b_produto = nullptr;
    QLabel* txt_produto = nullptr;
    TNumEdit* NumEdit3 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QLabel* Label7 = nullptr;
    TDateEdit* DataBase = nullptr;
    TRadioGroup* RadioGroup1 = nullptr;
    QLineEdit* Ed_TabelaPreco = nullptr;
    QToolButton* Btn_TabelaPreco = nullptr;
    QLabel* L_DescricaoTabela = nullptr;

    vorta::data::Query Q_Empresa;
    vorta::data::Query Q_ValidaLinha;
    vorta::data::Query Q_PreparaDados{QStringLiteral("data_base")};
    vorta::data::Query Q_Relatorio;
    vorta::data::Query Q_Resumo;
    vorta::report::QueryPipeline ppBDEPipeline1{Q_Relatorio};
    vorta::report::QueryPipeline ppBDEPipeline2{Q_Resumo};
    // The report laid out on the two pipelines; its page header reads this screen's fields.
    vorta::reports::StockBalanceReport Relatorio{ppBDEPipeline1, ppBDEPipeline2, fontesRelatorio()};
    vorta::report::Report& ppReport1 = Relatorio.ppReport1();

    // The chosen stock price table's sequential (0: none); the chosen product's sequential (0: all
    // products, -1: the product entered is outside the listed lines).
    vorta::Variant nSeq_TabelaPreco = vorta::Variant::fromInteger(0);
    double vSequencialProduto = 0;

    void FormShow(QObject* Sender) override;
    void DBLookupComboBox1CloseUp(QObject* Sender);
    void NumEdit1Exit(QObject* Sender);
    void NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void SpeedButton1Click(QObject* Sender);
    void Memo1Enter(QObject* Sender);
    void Memo1Exit(QObject* Sender);
    void Memo1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void Memo1KeyPress(QObject* Sender, QChar& Key);
    void SpeedButton2Click(QObject* Sender);
    void nedt_produtoExit(QObject* Sender);
    void nedt_produtoKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void b_produtoClick(QObject* Sender);
    void NumEdit3Exit(QObject* Sender);
    void NumEdit3KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void SpeedButton3Click(QObject* Sender);
    void RadioGroup1Click(QObject* Sender);
    void Ed_TabelaPrecoExit(QObject* Sender);
    void Ed_TabelaPrecoKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void Btn_TabelaPrecoClick(QObject* Sender);
    void B_VisualizaClick(QObject* Sender) override;

    // The selected company's code (the current row of Q_Empresa); null when none is selected.
    vorta::Variant empresaSelecionada() const;
    // The warehouse search's statement for the selected company.
    QString sqlPesquisaAlmoxarifado() const;
    // The restricted or unrestricted product search statement.
    static QString sqlPesquisaProduto(bool restrita);

    // The print command into a PDF file, with no print dialog: the command's own guard and checks, the
    // preparation, and the report written page by page, the file replaced only when whole. True when
    // the file was written; after a refused check or an error it is left as it was.
    // What the report's page header would print now, caption and value, one line each.
    QStringList cabecalhoRelatorio() { return vorta::reports::StockBalanceReport::headerLines(fontesRelatorio().header()); }
    bool imprimeEmPdf(const QString& arquivo);
    // The print command with the prepared report queries handed to `saida` (which writes a file from
    // them) instead of the printer: the command's guard, checks and preparation are the same. True when
    // `saida` ran to its end.
    bool imprimeEm(const std::function<void(TF_RFechamentoEstoqueV2& form)>& saida);

protected:
    void retranslateUi() override;

private:
    void buildControls();
    void bindEvents();
    // Empties key 1 and puts under it the codes of the memo's registered lines; unknown lines are
    // skipped. Returns how many were put.
    int insereLinhasConhecidas();
    void abreQueriesRelatorio();
    // What the report's page header shows, read from the fields when each page starts.
    vorta::reports::StockBalanceSources fontesRelatorio();

    std::function<void(TF_RFechamentoEstoqueV2&)> saida_; // set while imprimeEm runs the print command
    bool saidaGravada_ = false;
};

extern TF_RFechamentoEstoqueV2* F_RFechamentoEstoqueV2;
