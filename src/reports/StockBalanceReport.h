#pragma once

// The stock balance report "EST27 - Saldo Estoque": A4 portrait, a page header with the company logo
// and the screen's parameters, the stock product by product grouped by conservation type and product
// line with their totals, the grand total, and a summary by type and line inline after it.

#include "platform/report/ReportModel.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace vorta::reports {

// What the page header shows of the parameter screen, as the screen shows it when a page starts.
struct StockBalanceHeader
{
    QString company;        // the company list's display text, the code in parentheses
    QString warehouse;      // the warehouse field's text
    QString warehouseName;  // the warehouse name label
    QString sifGroup;       // the SIF group field's text
    QString sifGroupName;   // the group name label ("<Todos>" when no group)
    QString baseDate;       // the base date edit's text
    int costBasis = 0;      // the cost basis item index, 0 to 3
    QString priceTable;     // the price table edit's text
    QString priceTableName; // the price table description label
};

struct StockBalanceSources
{
    // Read for every page header.
    std::function<StockBalanceHeader()> header;
    // The session company's logo, or none. Default: LogotipoEmpresa.
    std::function<std::unique_ptr<QImage>()> logo;
    // The connected database user. Default: UsuarioConectado.
    std::function<QString()> user;
};

class StockBalanceReport
{
public:
    // `rows`: the detail rows in the detail query's order; `summary`: the summary query's rows. Both
    // must outlive the report.
    StockBalanceReport(report::Pipeline& rows, report::Pipeline& summary, StockBalanceSources sources);
    StockBalanceReport(const StockBalanceReport&) = delete;
    StockBalanceReport& operator=(const StockBalanceReport&) = delete;

    report::Report& ppReport1() { return report_; }

    // The page header's value captions, as the page header prints them.
    static QString costBasisCaption(const StockBalanceHeader& header);
    // The five values of the page header, and the same with their captions, one line each.
    static QStringList headerValues(const StockBalanceHeader& header);
    static QStringList headerLines(const StockBalanceHeader& header);

    void ppReport1BeforePrint();
    void ppHeaderBand1BeforePrint(report::Band& band);
    void ppLabel11Print(report::Item& label);

private:
    void buildPageHeader();
    void buildBody();
    void buildTotals();
    void buildSummary();
    void buildPageFooter();
    void setLogo(std::unique_ptr<QImage> image);

    StockBalanceSources sources_;
    report::Report report_;
    std::shared_ptr<report::Report> summary_; // ppChildReport1
    // The logo image's "loaded" mark: set the first time the report prints, kept for the report's life.
    bool logoLoaded_ = false;
};

} // namespace vorta::reports
