#include "view/page/view_page.h"

#include "view/character_rom_table.h"  // LUMIVANE_ROM_A00_HEX, LUMIVANE_ROM_A02_HEX
#include "view/page/page_tables.h"     // the sizes, encodings, themes and geometry
#include "view/page_script.h"          // LUMIVANE_PAGE_JS, bundled from view/page/*.js
#include "view/view_page_html.h"       // LUMIVANE_VIEW_PAGE, made from view/page/

namespace view {

// Row texts only ever reach the document through textContent, one character
// per cell: whatever markup a row holds shows as the characters it is made of.
// Under a ROM encoding the cells are drawn as the module draws them, dot by dot
// from the same glyph table the PNG is drawn from; only the cells whose code
// changed are drawn again.
const char kViewPage[] = LUMIVANE_VIEW_PAGE;

}  // namespace view
