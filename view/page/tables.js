// The display's lists, made at build time from the view's C++ tables: each
// LUMIVANE_..._JS name is a macro of page_tables.h, which the compiler puts
// in where the bundle holds it (scripts/page-script.mjs).
export const SIZES = LUMIVANE_SIZES_JS;
export const MAX_COLUMNS = LUMIVANE_MAX_COLUMNS_JS;
export const MAX_ROWS = LUMIVANE_MAX_ROWS_JS;
export const ENCODINGS = LUMIVANE_ENCODINGS_JS;
export const THEMES = LUMIVANE_THEMES_JS;
// The panel's parts in quarters of a dot.
export const PANEL = LUMIVANE_PANEL_JS;
