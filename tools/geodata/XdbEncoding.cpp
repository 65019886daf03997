#include "tools/geodata/XdbEncoding.h"

namespace geodata {

std::string fixedText(std::string_view text, std::size_t width)
{
    std::size_t cut = text.size() < width ? text.size() : width;
    // Step back over continuation bytes so that the cut falls on the start of a character.
    if (cut < text.size()) {
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
    }
    std::string out(text.substr(0, cut));
    for (char& ch : out) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7F)
            ch = ' ';
    }
    out.resize(width, ' ');
    return out;
}

} // namespace geodata
