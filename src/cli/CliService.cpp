/*
 * Provides helpers shared by the service commands. A notifier writes query errors to standard
 * error and remembers that one happened. A scope object installs that notifier for its lifetime
 * and restores the previous one afterwards. Two further functions add the account options and
 * choose the account from them or from stored settings.
 */
#include "cli/CliService.h"

#include "core/service/DMTAFQueryPhp.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/QSettingsKeyStore.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace tavix::cli {

void CliNotifier::showError(const QString &, const QString &text)
{
    QTextStream(stderr) << text << '\n';
    // The scope reads this flag so a command can report exit code 1 after an error that did not
    // reach it as an exception.
    failed = true;
}

// setNotifier returns the notifier it replaces; that one is kept and put back by the destructor.
CliNotifierScope::CliNotifierScope() : m_previous(setNotifier(&m_notifier)) {}

CliNotifierScope::~CliNotifierScope()
{
    setNotifier(m_previous);
}

void addAccountOptions(QCommandLineParser &parser)
{
    parser.addOption({QStringLiteral("user"),
                      QStringLiteral("utente (altrimenti quello memorizzato)"),
                      QStringLiteral("U")});
    parser.addOption({QStringLiteral("password"), QStringLiteral("password"), QStringLiteral("P")});
}

void setAccount(const QCommandLineParser &parser, TDM_Data &data)
{
    // With --user, the password comes only from --password, and it is empty if that option is
    // absent; stored settings are not consulted.
    if (parser.isSet(QStringLiteral("user"))) {
        data.session().setAccount(parser.value(QStringLiteral("user")),
                                  parser.value(QStringLiteral("password")));
        return;
    }
    // Without --user, both the stored user and password are read from the program's settings
    // store.
    auto keys = QSettingsKeyStore::openProgramStore();
    SettingsStore store(*keys);
    data.session().setAccount(store.ReadRootValue(setting::kUser),
                              store.ReadRootValue(setting::kPwd));
}

} // namespace tavix::cli
