#include "terminal_text.h"

namespace ovextool {

std::string TerminalText(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    return shown;
}

}  // namespace ovextool
