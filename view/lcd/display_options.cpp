/*
 * Parses and names the display's options (its size as COLSxROWS, its theme by name, and its scale)
 * and turns /screen.png's query into PictureOptions. The theme names come from one expansion of
 * LUMIVANE_THEMES, so parsing, naming and listing all follow the table's order. ParsePictureQuery
 * copies the defaults first, then hands each query pair whose key appears in kPictureParameters to
 * that key's reader, which checks the value and sets one field. Only after every pair does it
 * check the finished options against the pixel budget.
 */
#include "view/lcd/display_options.h"

#include <vector>

#include "view/http/query.h"
#include "view/lcd/lcd_picture.h"
#include "view/lcd/name_list.h"

namespace view {

namespace {
// One theme's enumerator and its name. Entries follow the order of LUMIVANE_THEMES, so the default
// theme comes first.
struct ThemeEntry {
    Theme theme;
    const char* name;
};

#define LUMIVANE_THEME_ENTRY(id, name, backlight, lit, unlit) {Theme::id, name},
// The expansion keeps only the enumerator and the name; the colours are left to the drawing.
constexpr ThemeEntry kThemes[] = {LUMIVANE_THEMES(LUMIVANE_THEME_ENTRY)};
#undef LUMIVANE_THEME_ENTRY

// Accepts decimal digits only, with no sign or spaces. At most three digits keeps the number at or
// below 999, so it cannot overflow before the range check. Leading zeros pass, so "020" gives 20,
// while "1000" is refused by its length alone.
bool ParseInt(std::string_view text, int low, int high, int* value) {
    if (text.empty() || text.size() > 3) return false;
    int number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    if (number < low || number > high) return false;
    *value = number;
    return true;
}

// Each of a picture's options as its query names it: the value taken into
// *options, or false with the reason it is refused.
bool ReadSize(std::string_view value, PictureOptions* options, std::string* reason) {
    const auto size = ParseDisplaySize(value);
    if (!size) {
        *reason = "size " + Quoted(value) + ": want COLSxROWS, columns 1-" +
                  std::to_string(kMaxColumns) + " and rows 1-" + std::to_string(kRowCount);
        return false;
    }
    options->size = *size;
    return true;
}

bool ReadEncoding(std::string_view value, PictureOptions* options, std::string* reason) {
    const auto encoding = ParseEncoding(value);
    // An encoding that parses but has no ROM is refused in the same way as an unknown name.
    const auto rom = encoding ? RomOf(*encoding) : std::nullopt;
    if (!rom) {
        *reason = "encoding " + Quoted(value) + ": want " + EncodingNameList(true);
        return false;
    }
    options->rom = *rom;
    return true;
}

bool ReadTheme(std::string_view value, PictureOptions* options, std::string* reason) {
    const auto theme = ParseTheme(value);
    if (!theme) {
        *reason = "theme " + Quoted(value) + ": want " + ThemeNameList();
        return false;
    }
    options->theme = *theme;
    return true;
}

bool ReadScale(std::string_view value, PictureOptions* options, std::string* reason) {
    const auto scale = ParseScale(value);
    if (!scale) {
        *reason = "scale " + Quoted(value) + ": want a whole number from " +
                  std::to_string(kMinScale) + " to " + std::to_string(kMaxScale);
        return false;
    }
    options->scale = *scale;
    return true;
}

// A query key and the reader that checks its value and sets the matching field, or writes the
// reason it refuses.
struct PictureParameter {
    std::string_view key;
    bool (*read)(std::string_view value, PictureOptions* options, std::string* reason);
};

// The order here does not decide which value wins, because the outer loop walks the query's pairs.
constexpr PictureParameter kPictureParameters[] = {
    {"size", ReadSize},
    {"encoding", ReadEncoding},
    {"theme", ReadTheme},
    {"scale", ReadScale},
};
}  // namespace

std::optional<DisplaySize> ParseDisplaySize(std::string_view text) {
    // The first x or X splits the text. "20x4x" fails because its rows part "4x" holds a
    // non-digit, and "x4" fails on its empty columns part.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    DisplaySize size;
    if (!ParseInt(text.substr(0, x), 1, kMaxColumns, &size.columns) ||
        !ParseInt(text.substr(x + 1), 1, kRowCount, &size.rows))
        return std::nullopt;
    return size;
}

std::string DisplaySizeName(DisplaySize size) {
    return std::to_string(size.columns) + "x" + std::to_string(size.rows);
}

// A row inside the size is checked from column size.columns; a row below the size is checked from
// column 0. Only a space counts as blank. At 16x2, "Hello" padded to column 20 with "world"
// returns true, and so does any non-blank character in row 2 or 3.
bool TextBeyond(const Rows& bytes, DisplaySize size) {
    for (int row = 0; row < kRowCount; ++row) {
        const std::size_t from = row < size.rows ? static_cast<std::size_t>(size.columns) : 0;
        if (bytes[row].size() > from &&
            bytes[row].find_first_not_of(' ', from) != std::string::npos)
            return true;
    }
    return false;
}

// The name must match exactly, including its case.
std::optional<Theme> ParseTheme(std::string_view name) {
    for (const ThemeEntry& entry : kThemes)
        if (name == entry.name) return entry.theme;
    return std::nullopt;
}

const char* ThemeName(Theme theme) {
    for (const ThemeEntry& entry : kThemes)
        if (entry.theme == theme) return entry.name;
    // A value that is in none of the entries is named "?".
    return "?";
}

std::string ThemeNameList() {
    std::vector<const char*> names;
    for (const ThemeEntry& entry : kThemes) names.push_back(entry.name);
    return NameList(names);
}

std::optional<int> ParseScale(std::string_view text) {
    int scale = 0;
    if (!ParseInt(text, kMinScale, kMaxScale, &scale)) return std::nullopt;
    return scale;
}

PictureOptions PictureDefaults(const DisplayOptions& display, Encoding encoding) {
    PictureOptions options;
    options.size = display.size;
    // An encoding without a ROM falls back to A00.
    options.rom = RomOf(encoding).value_or(CharacterRom::kA00);
    options.theme = display.theme;
    options.scale = display.scale;
    return options;
}

// Every pair is read in order, a later one over an earlier; keys of others
// (the token, version=) are left to them.
bool ParsePictureQuery(const Query& query, const PictureOptions& defaults, PictureOptions* options,
                       std::string* reason) {
    *options = defaults;
    // The first refused value stops the loop with *options partly updated, so the caller must take
    // the reason and not the options.
    for (const QueryPair& pair : query.pairs())
        for (const PictureParameter& parameter : kPictureParameters)
            if (pair.key == parameter.key && !parameter.read(pair.value, options, reason))
                return false;
    // The budget is checked last so that size and scale are judged together, whichever order the
    // query gives them in.
    return WithinPixelBudget(*options, reason);
}

}  // namespace view
