# The two Debian packages, made by CPack from the install components: "tavix" (client) and
# "tavix-server" (server). Library dependencies come from dpkg-shlibdeps; only what no library
# link reveals is named here (helper processes, fonts, the user-creating tool).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tavix")
set(CPACK_PACKAGE_VENDOR "CALDERIX")
set(CPACK_PACKAGE_CONTACT "CALDERIX <sviluppo@tavix.it>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.tavix.it/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client)
if(TARGET tafserver)
  list(APPEND CPACK_COMPONENTS_ALL server)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SOURCE "tavix")
# The folders a package makes are root's, mode 0755, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME "tavix")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS
    "qt6-image-formats-plugins, qt6-translations-l10n, xdg-utils, fonts-dejavu-core")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
"archive of the cadastral fiducial points, for surveyors
Tavix consults the national archive of cadastral fiducial points (PF)
held by an online service: it selects the points of a comune by sheets,
intervals, lists or planimetric reliability, narrows them to a circle,
measures distances, shows them on a map, opens a point's card with its
images, prints the card or saves it as PDF and exports the points as
CSV, GeoJSON, KML or GPX.

The package holds the program (tavix, in the desktop's menu) and its
command-line companion tavix-cli.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME "tavix-server")
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION "net")
# PDF cards are drawn in DejaVu; the maintainer script makes the system user with adduser.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, fonts-dejavu-core")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    "${PROJECT_SOURCE_DIR}/deploy/server/postinst"
    "${PROJECT_SOURCE_DIR}/deploy/server/prerm"
    "${PROJECT_SOURCE_DIR}/deploy/server/postrm")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
"archive service of the cadastral fiducial points for Tavix
tafserver serves the archive of cadastral fiducial points to Tavix over
HTTP or HTTPS: queries, the cards' images, uploads, printed cards,
registration of users and image requests, on an SQLite database.

The package makes the system user tafserver and /var/lib/tafserver and
installs the systemd unit tafserver.service, disabled until the
administrator has seeded the archive and enables it.")

# Lintian's overrides, each with its reason, travel in the packages.
install(FILES "${PROJECT_SOURCE_DIR}/deploy/debian/tavix.lintian-overrides"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME tavix COMPONENT client)
if(TARGET tafserver)
  install(FILES "${PROJECT_SOURCE_DIR}/deploy/debian/tavix-server.lintian-overrides"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME tavix-server
          COMPONENT server)
endif()

include(CPack)
