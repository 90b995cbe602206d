#pragma once

#include "platform/data/Database.h"
#include "platform/i18n/IniTranslator.h"
#include "platform/i18n/LanguageDispatcher.h"

#include <QObject>
#include <QStringList>

#include <memory>

// What the whole library shares: the database every query runs on ("Data_Base"), the language
// dispatcher, and the translation of Qt's own texts.
class TDataModule_Library : public QObject
{
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* owner = nullptr);
    ~TDataModule_Library() override;

    vorta::i18n::LanguageDispatcher siLangDispatcher_Main;
    vorta::data::Database Database1{QStringLiteral("Data_Base")};
    std::unique_ptr<vorta::i18n::IniTranslator> cxLocalizer;

    void Database1AfterConnect(vorta::data::Database& Sender);
    void DataModuleCreate();
    void SetEmpresa(double empresa);

    // The parameter list the database starts with, until the host hands over its own.
    static QStringList designTimeParams();
    // The file of Qt's texts beside the host executable.
    static QString translationFilePath();
};

extern TDataModule_Library* DataModule_Library;
