# The program's place in the desktop: the entry, its icon (SVG and the PNG sizes of the hicolor
# theme, rendered from the SVG at build time) and the AppStream metainfo.
set(TAVIX_APP_ID it.tavix.Tavix)
set(TAVIX_ICON_SVG "${PROJECT_SOURCE_DIR}/data/icons/app/${TAVIX_APP_ID}.svg")
set(TAVIX_ICON_SIZES 16 22 24 32 48 64 128 256)

add_executable(tavix-iconpng "${PROJECT_SOURCE_DIR}/deploy/desktop/iconpng.cpp")
target_link_libraries(tavix-iconpng PRIVATE tavix_common Qt6::Gui Qt6::Svg)

set(_icon_root "${PROJECT_BINARY_DIR}/icons/hicolor")
set(_icon_pngs)
foreach(size IN LISTS TAVIX_ICON_SIZES)
  list(APPEND _icon_pngs "${_icon_root}/${size}x${size}/apps/${TAVIX_APP_ID}.png")
endforeach()
add_custom_command(OUTPUT ${_icon_pngs}
  COMMAND tavix-iconpng "${TAVIX_ICON_SVG}" "${_icon_root}" ${TAVIX_ICON_SIZES}
  DEPENDS tavix-iconpng "${TAVIX_ICON_SVG}"
  COMMENT "Rendering the program's icon for the hicolor theme" VERBATIM)
add_custom_target(tavix_icons ALL DEPENDS ${_icon_pngs})

foreach(size IN LISTS TAVIX_ICON_SIZES)
  install(FILES "${_icon_root}/${size}x${size}/apps/${TAVIX_APP_ID}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          COMPONENT client)
endforeach()
install(FILES "${TAVIX_ICON_SVG}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        COMPONENT client)
install(FILES "${PROJECT_SOURCE_DIR}/deploy/desktop/${TAVIX_APP_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT client)

# The release date follows SOURCE_DATE_EPOCH when it is set, so a package can be rebuilt alike.
string(TIMESTAMP TAVIX_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file("${PROJECT_SOURCE_DIR}/deploy/desktop/${TAVIX_APP_ID}.metainfo.xml"
               "${PROJECT_BINARY_DIR}/desktop/${TAVIX_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/desktop/${TAVIX_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT client)
