/*
 * Checks the data module through its life: free functions such as EmpresaAtual find the module
 * without being passed it, and the first use opens the connection and runs the start-up
 * statements. Settings must therefore be stored before that first use, and a translation file must
 * be in place before the module is constructed. The tests cover a normal start, the default
 * company, a failed start with its recovery, and the choice of language.
 */
#include "platform/base/Settings.h"
#include "session/U_Datamodule_Library.h"
#include "session/U_VORTA.h"
#include "support/Errors.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vorta;
using namespace vorta::test;

namespace {

class DataModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Settings::store({{QLatin1String(Settings::DataDir), TestDataDir::path()},
                         {QLatin1String(Settings::Password), TestPassword},
                         {QLatin1String(Settings::RolePassword), TestRolePassword}});
    }
    // One test leaves a directory where the translation file belongs, and QFile::remove does not
    // take that away, so rmdir follows. Either one left behind would change what the next module
    // finds.
    void TearDown() override
    {
        QFile::remove(Settings::filePath());
        QFile::remove(TDataModule_Library::translationFilePath());
        QDir().rmdir(TDataModule_Library::translationFilePath());
    }
};

TEST_F(DataModule, ItsOwnConnectionRunsTheStartUpStatementsOnce)
{
    TDataModule_Library dm;
    EXPECT_FALSE(dm.Database1.isConnected());
    EXPECT_EQ(EmpresaAtual().toInt64(), 1);
    EXPECT_TRUE(dm.Database1.isConnected());
    // With this locale 12.5 is written with a comma, which the session must accept. Doubled it is
    // 25, which has no decimal mark to depend on the locale.
    QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
    InsereClausulaIn(1, Variant::fromDouble(12.5)); // the Brazilian NLS conventions are on
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(scalar({QStringLiteral("select numero * 2 from vorta.clausula_in")}), QStringLiteral("25"));
    dm.SetEmpresa(7);
    EXPECT_EQ(EmpresaAtual().toInt64(), 7);
}

TEST_F(DataModule, DefaultCompanyComesFromTheParameterList)
{
    for (const auto& [value, expected] : {std::pair{"12", 12}, std::pair{"abc", 1}, std::pair{"", 1}}) {
        // Each case needs a new module, since the parameters must be changed before the first use
        // connects.
        TDataModule_Library dm;
        QStringList params = dm.Database1.params();
        params.replaceInStrings(QStringLiteral("DEFAULT COMPANY=1"), QStringLiteral("DEFAULT COMPANY=") + QLatin1String(value));
        dm.Database1.setParams(params);
        EXPECT_EQ(EmpresaAtual().toInt64(), expected) << value;
    }
}

TEST_F(DataModule, AFailedStartUpStatementClosesTheConnectionAndTheNextUseStartsAgain)
{
    Settings::store({{QLatin1String(Settings::RolePassword), QStringLiteral("OUTRASENHA")}});
    TDataModule_Library dm;
    EXPECT_EQ(errorOf([] { EmpresaAtual(); }), QStringLiteral("ORA-01979: missing or invalid password for role 'VORTA_USER'"));
    EXPECT_FALSE(dm.Database1.isConnected());
    // The same error again shows that the start-up ran anew instead of going on with a
    // half-prepared session.
    EXPECT_EQ(errorOf([] { EmpresaAtual(); }), QStringLiteral("ORA-01979: missing or invalid password for role 'VORTA_USER'"));
    // Set right, the next use connects again and runs every start-up statement.
    Settings::store({{QLatin1String(Settings::RolePassword), TestRolePassword}});
    EXPECT_EQ(EmpresaAtual().toInt64(), 1);
    EXPECT_TRUE(dm.Database1.isConnected());
    // A role password that is not a plain word never reaches the statement.
    Settings::store({{QLatin1String(Settings::RolePassword), QStringLiteral("X; DROP")}});
    // dm is still connected and would answer 1, so the error also shows that the newest module is
    // the one used.
    TDataModule_Library other;
    EXPECT_TRUE(errorOf([] { EmpresaAtual(); }).contains(QStringLiteral("database/rolePassword")));
}

TEST_F(DataModule, TranslationFileBesideTheHostSelectsItsSecondLanguage)
{
    {
        TDataModule_Library none;
        EXPECT_EQ(none.cxLocalizer, nullptr);
    }
    auto write = [](const char* text) {
        QFile f(TDataModule_Library::translationFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // The plain key serves contexts without an entry of their own, such as QPlatformTheme below; a
    // key with a context before the bar takes precedence in that context.
    write("[English]\nCancel=Cancel\n[Portugues]\nCancel=Cancelar\nQDialogButtonBox|Cancel=&Cancelar\n[Espanol]\nCancel=Cancelar\n");
    {
        TDataModule_Library dm;
        ASSERT_NE(dm.cxLocalizer, nullptr);
        EXPECT_EQ(dm.cxLocalizer->selectedLanguage(), QStringLiteral("Portugues"));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
        EXPECT_EQ(QCoreApplication::translate("QDialogButtonBox", "Cancel"), QStringLiteral("&Cancelar"));
    }
    // The translations go with the module, so the source text comes back.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    write("[Unico]\nCancel=Cancelar\n");
    {
        TDataModule_Library dm;
        EXPECT_EQ(dm.cxLocalizer->selectedLanguage(), QStringLiteral("Unico"));
    }
    QFile::remove(TDataModule_Library::translationFilePath());
    QDir().mkdir(TDataModule_Library::translationFilePath()); // there, but cannot be read as a file
    EXPECT_TRUE(errorOf([] { TDataModule_Library dm; }).contains(QStringLiteral("traducaodevexpress.ini")));
}

} // namespace
