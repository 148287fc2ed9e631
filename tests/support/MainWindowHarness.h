#pragma once
// The main window wired as the program wires it (settings, data module, access gate), against
// the archive service of the test (started in its initTestCase): the test account stored, not a
// first start, no update offered. A test class inherits it beside QObject and shows the window
// as it needs.

#include "ServiceFixture.h"

#include "core/account/Connection.h"
#include "core/account/ServerAccess.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/settings/CRGestioneRegistro.h"
#include "core/settings/KeyStore.h"
#include "ui/account/WidgetAccountUi.h"
#include "ui/mainwin/CRMain.h"
#include "ui/mainwin/TafDBGrid.h"

#include <QComboBox>

#include <memory>

struct MainWindowHarness
{
    // First, so that it stops after the data module has closed its connections: a connection
    // kept alive would hold the service's exit for its idle time.
    ServiceFixture service;
    tavix::MemoryKeyStore keys;
    std::unique_ptr<tavix::SettingsStore> settings;
    std::unique_ptr<tavix::TDM_Data> dm;
    tavix::AlwaysConnected connection;
    tavix::WidgetAccountUi ui;
    std::unique_ptr<tavix::ServerAccess> access;
    std::unique_ptr<tavix::TCRMainForm> window;

    template <typename T> T *child(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    QComboBox *provincia() const { return child<QComboBox>("Provincia_CB"); }
    QComboBox *comune() const { return child<QComboBox>("Comune_CB"); }
    tavix::TafDBGrid *grid() const { return child<tavix::TafDBGrid>("TAF_DBGrid"); }

    // Fresh settings and a new window on the default province and comune.
    void createWindow(const QString &province, const QString &comune, bool firstStart = false)
    {
        using namespace tavix;
        window.reset();
        keys = MemoryKeyStore();
        settings = std::make_unique<SettingsStore>(keys);
        storeTestAccount(*settings, firstStart);
        settings->WriteSetting(setting::kProvinciaDefault, province);
        settings->WriteSetting(setting::kComuneDefault, comune);
        dm = std::make_unique<TDM_Data>();
        access = std::make_unique<ServerAccess>(*settings, *dm, connection, ui);
        window = std::make_unique<TCRMainForm>(*settings, *dm, *access);
    }
};
