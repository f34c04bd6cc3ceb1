// Connection texts: parsing any text either succeeds or fails with E_FAIL; a
// parsed text written back pair by pair parses to the same pairs; and a value
// placed with FormatPair can never add or change another key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ado/connection_text.h"
#include "com/com_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    using ado::ConnectionText;

    try {
        const ConnectionText parsed = ConnectionText::Parse(input);
        std::string rebuilt;
        for (const auto& pair : parsed.Pairs()) {
            if (!rebuilt.empty()) rebuilt += ';';
            rebuilt += ConnectionText::FormatPair(pair.first, pair.second);
        }
        if (ConnectionText::Parse(rebuilt).Pairs() != parsed.Pairs()) std::abort();
    } catch (const com::_com_error& e) {
        if (e.Error() != com::E_FAIL) std::abort();
    }

    const std::string text =
        "Provider=P;" + ConnectionText::FormatPair("Data Source", input) + ";Mode=Read";
    const ConnectionText built = ConnectionText::Parse(text);
    if (built.Pairs().size() != 3 || built.Get("Provider") != "P" ||
        built.Get("Data Source") != input || built.Get("Mode") != "Read") {
        std::abort();
    }
    return 0;
}
