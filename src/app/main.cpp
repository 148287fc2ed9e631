#include "core/account/Connection.h"
#include "core/account/ServerAccess.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/HttpTransport.h"
#include "core/service/ServiceConstants.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/QSettingsKeyStore.h"
#include "ui/account/CRAutentica.h"
#include "ui/account/WidgetAccountUi.h"
#include "ui/controls/ZRMessageBoxNotifier.h"
#include "ui/mainwin/CRMain.h"
#include "ui/shell/ProgramIcon.h"
#include "ui/shell/TavixApplication.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

using namespace tavix;

int main(int argc, char **argv)
{
    // Numbers and text convert with "." whatever the user's regional settings.
    QLocale::setDefault(QLocale::c());
    // The web view of the deletion request window shares the application's GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TavixApplication app(argc, argv);
    TavixApplication::setOrganizationName(QStringLiteral("CALDERIX"));
    TavixApplication::setApplicationName(QStringLiteral("Tavix"));
    TavixApplication::setApplicationDisplayName(QStringLiteral("Tavix"));
    TavixApplication::setApplicationVersion(QStringLiteral(TAVIX_VERSION));
    // The desktop entry's name, so the window is grouped under the menu entry and its icon.
    TavixApplication::setDesktopFileName(QStringLiteral("it.tavix.Tavix"));
    TavixApplication::setWindowIcon(ProgramIcon());
    // Qt's own windows (the file chooser, standard buttons) speak Italian like the rest.
    QTranslator qtItalian;
    if (qtItalian.load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        TavixApplication::installTranslator(&qtItalian);

    QStringList args = TavixApplication::arguments();
    try {
        applyServiceOverrides(args);
    } catch (const Error &e) {
        QMessageBox::critical(nullptr, QStringLiteral("Tavix"), e.text());
        return 2;
    }

    auto keys = QSettingsKeyStore::openProgramStore();
    SettingsStore settings(*keys); // no browser page setup to take over on this system
    try {
        settings.SaveBrowserPageSetup();
        settings.WriteVersionIfMissing(QStringLiteral(TAVIX_VERSION));
    } catch (const Error &e) {
        // A store that cannot be written costs what this run would save, not the run itself.
        TavixApplication::reportError(e.text());
    }
    const QString serviceCa = settings.ReadSetting(setting::kCertificatoServizio);
    if (!serviceCa.isEmpty() && !HttpTransport::trustCertificateFile(serviceCa))
        QMessageBox::warning(nullptr, QStringLiteral("Tavix"),
                             QStringLiteral("Il certificato del servizio indicato nelle "
                                            "impostazioni (CertificatoServizio) non è leggibile: "
                                            "%1")
                                 .arg(serviceCa));

    ZRMessageBoxNotifier notifier;
    setNotifier(&notifier);

    TDM_Data data;
    AlwaysConnected connection;
    WidgetAccountUi accountUi;
    ServerAccess access(settings, data, connection, accountUi);
    accountUi.setLoginDialogRunner([&] {
        TAutenticaForm login(access, settings, accountUi);
        return login.exec();
    });

    int code = 0;
    {
        TCRMainForm window(settings, data, access);
        accountUi.setMainWindow(&window);
        window.showMaximized();
        code = app.exec();
    }
    settings.RestoreBrowserPageSetup();
    data.session().setAccount(QString(), QString());
    setNotifier(nullptr);
    return code;
}
