# Where everything goes once installed. Two components, one per Debian package: "client" (the
# program, tavix-cli, their data and desktop files) and "server" (tafserver and its unit).
# The program finds its data beside itself first (the build folder), then in share/tavix
# (src/core/install/ProgramData).
set(TAVIX_DATA_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/tavix")
set(TAVIX_DOC_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/doc")
set(TAVIX_RELEASE_VERSION "${PROJECT_VERSION}")

# The manual pages, gzipped as Debian wants them (-n: no name or time in the header).
function(tavix_man_page page section component)
  set(source "${PROJECT_SOURCE_DIR}/docs/man/${page}.${section}")
  set(configured "${PROJECT_BINARY_DIR}/man/${page}.${section}")
  configure_file("${source}" "${configured}" @ONLY)
  add_custom_command(OUTPUT "${configured}.gz"
    COMMAND gzip -9nf -k "${configured}"
    DEPENDS "${configured}" VERBATIM)
  add_custom_target(tavix_man_${page} ALL DEPENDS "${configured}.gz")
  install(FILES "${configured}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}"
          COMPONENT ${component})
endfunction()

# The Debian changelog and copyright of one package.
function(tavix_package_docs package component)
  set(changelog "${PROJECT_BINARY_DIR}/debian/${package}/changelog")
  configure_file("${PROJECT_SOURCE_DIR}/deploy/debian/changelog.in" "${changelog}" @ONLY)
  add_custom_command(OUTPUT "${changelog}.gz"
    COMMAND gzip -9nf -k "${changelog}"
    DEPENDS "${changelog}" VERBATIM)
  add_custom_target(tavix_changelog_${component} ALL DEPENDS "${changelog}.gz")
  install(FILES "${changelog}.gz" "${PROJECT_SOURCE_DIR}/deploy/debian/copyright"
          DESTINATION "${TAVIX_DOC_INSTALL_DIR}/${package}" COMPONENT ${component})
endfunction()

# --- client ---------------------------------------------------------------------------------
if(TAVIX_GUI)
  install(TARGETS tavix RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT client)
  tavix_man_page(tavix 1 client)
endif()
install(TARGETS tavix-cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT client)
tavix_man_page(tavix-cli 1 client)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/data/help" "${PROJECT_SOURCE_DIR}/data/FilesComuni"
        DESTINATION "${TAVIX_DATA_INSTALL_DIR}" COMPONENT client)
# The copyright note the card opens, and the deployment the build enciphered (for the record:
# the program reads its own enciphered copy).
install(FILES "${PROJECT_SOURCE_DIR}/data/CopyrightImmagini.txt" "${TAVIX_DEPLOYMENT_FILE}"
        DESTINATION "${TAVIX_DATA_INSTALL_DIR}" COMPONENT client)
tavix_package_docs(tavix client)
if(TAVIX_GUI)
  include(cmake/InstallDesktop.cmake)
endif()

# --- server ---------------------------------------------------------------------------------
# tafserver is run by the administrator (seed, import, users, requests) and by its system
# unit, never by a user of the program: an administration command, hence sbin/ and section 8.
if(TARGET tafserver)
  install(TARGETS tafserver RUNTIME DESTINATION "${CMAKE_INSTALL_SBINDIR}" COMPONENT server)
  tavix_man_page(tafserver 8 server)
  # The unit under the prefix's lib/ (/usr/lib/systemd/system for a package).
  install(FILES "${PROJECT_SOURCE_DIR}/deploy/server/tafserver.service"
          DESTINATION "lib/systemd/system" COMPONENT server)
  tavix_package_docs(tavix-server server)
endif()

# The installed programs resolve their symbols at start and keep the relocations read-only:
# only their link changes, so the objects stay shared with the other builds.
foreach(program tavix tavix-cli tafserver)
  if(TARGET ${program})
    target_link_options(${program} PRIVATE -Wl,-z,relro -Wl,-z,now)
  endif()
endforeach()
