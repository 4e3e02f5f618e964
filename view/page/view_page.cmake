# The live view's page, from the files of this folder (index.html names the
# rest), made into a header by embed_page.cmake whenever one of them changes.
# Its script, the modules of this folder bundled with what they import, is a
# header of its own, made by scripts/page-script.mjs, which also checks that
# no module reads a name it neither declares nor imports.
set(LUMIVANE_PAGE_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB LUMIVANE_PAGE_MODULES CONFIGURE_DEPENDS ${LUMIVANE_PAGE_DIR}/*.js)
set(LUMIVANE_PAGE_SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/generated/view/page_script.h)
add_custom_command(OUTPUT ${LUMIVANE_PAGE_SCRIPT}
  COMMAND ${LUMIVANE_NODE} ${PROJECT_SOURCE_DIR}/scripts/page-script.mjs ${LUMIVANE_PAGE_BUNDLER}
          ${LUMIVANE_ROM_PACKAGE} ${LUMIVANE_PAGE_DIR} ${LUMIVANE_PAGE_SCRIPT}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/page-script.mjs ${LUMIVANE_PAGE_MODULES}
          ${LUMIVANE_PAGE_BUNDLER}/package-lock.json ${LUMIVANE_ROM_PACKAGE}/package-lock.json
  COMMENT "Bundling the live view's page script from view/page"
  VERBATIM)
set(LUMIVANE_PAGE_FILES index.html view.css kiosk.css)
list(TRANSFORM LUMIVANE_PAGE_FILES PREPEND ${LUMIVANE_PAGE_DIR}/)
set(LUMIVANE_VIEW_PAGE ${CMAKE_CURRENT_BINARY_DIR}/generated/view/view_page_html.h)
add_custom_command(OUTPUT ${LUMIVANE_VIEW_PAGE}
  COMMAND ${CMAKE_COMMAND} -DPAGE=${LUMIVANE_PAGE_DIR}/index.html
          -DOUTPUT=${LUMIVANE_VIEW_PAGE} -P ${LUMIVANE_PAGE_DIR}/embed_page.cmake
  DEPENDS ${LUMIVANE_PAGE_DIR}/embed_page.cmake ${LUMIVANE_PAGE_FILES}
  COMMENT "Generating the live view's page from view/page"
  VERBATIM)
