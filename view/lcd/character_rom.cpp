/*
 * Maps an 8-bit character code in either character ROM to its glyph bitmap and to a Unicode code
 * point, both by direct lookup in tables indexed by the code.
 */
#include "view/lcd/character_rom.h"

#include <iterator>

#include "view/character_rom_table.h"  // generated from the pinned npm package
#include "view/lcd/rom_characters.h"

namespace view {

namespace {
#define LUMIVANE_ROM_CHARACTER(point) point,
constexpr char32_t kA00Characters[] = {LUMIVANE_ROM_A00_CHARACTERS(LUMIVANE_ROM_CHARACTER)};
constexpr char32_t kA02Characters[] = {LUMIVANE_ROM_A02_CHARACTERS(LUMIVANE_ROM_CHARACTER)};
#undef LUMIVANE_ROM_CHARACTER
// With exactly 256 entries per table, every uint8_t code is a valid index.
static_assert(std::size(kA00Characters) == 256 && std::size(kA02Characters) == 256);
}  // namespace

const unsigned char* Glyph(CharacterRom rom, std::uint8_t code) {
    // Any ROM other than kA00 reads the A02 table.
    return rom == CharacterRom::kA00 ? rom_data::kA00[code] : rom_data::kA02[code];
}

char32_t RomToUnicode(CharacterRom rom, std::uint8_t code) {
    return rom == CharacterRom::kA00 ? kA00Characters[code] : kA02Characters[code];
}

}  // namespace view
