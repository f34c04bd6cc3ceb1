#include "jet_header.h"

#include <array>
#include <cstring>

namespace ado::jet {
namespace {

constexpr std::size_t kSignatureAt = 4;
constexpr std::size_t kVersionAt = 0x14;
constexpr std::size_t kMaskedAt = 0x18;
constexpr std::size_t kEncodingKeyAt = 0x3E;
constexpr std::size_t kPasswordAt = 0x42;
constexpr std::size_t kCreationDateAt = 0x72;

// Part of the header is stored XORed with the RC4 keystream of this fixed
// key; it hides nothing, but the fields inside must be unmasked to be read.
constexpr unsigned char kHeaderKey[] = {0xC7, 0xDA, 0x39, 0x6B};

std::array<unsigned char, 128> HeaderKeystream() {
    std::array<unsigned char, 256> s{};
    for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
    unsigned j = 0;
    for (unsigned i = 0; i < 256; ++i) {
        j = (j + s[i] + kHeaderKey[i % sizeof kHeaderKey]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::array<unsigned char, 128> out{};
    unsigned a = 0, b = 0;
    for (auto& k : out) {
        a = (a + 1) & 0xFF;
        b = (b + s[a]) & 0xFF;
        std::swap(s[a], s[b]);
        k = s[(s[a] + s[b]) & 0xFF];
    }
    return out;
}

bool SignatureIs(const unsigned char* head, const char* text) {
    return std::memcmp(head + kSignatureAt, text, std::strlen(text) + 1) == 0;
}

}  // namespace

HeaderFacts InspectHeader(const unsigned char* head, std::size_t size) {
    HeaderFacts facts;
    static const unsigned char kStart[] = {0x00, 0x01, 0x00, 0x00};
    if (size < kHeaderBytes || std::memcmp(head, kStart, sizeof kStart) != 0) return facts;
    const int version = head[kVersionAt];
    if (SignatureIs(head, "Standard Jet DB") && version <= 1) {
        facts.format = version == 0 ? FileFormat::kJet3 : FileFormat::kJet4;
    } else if (SignatureIs(head, "Standard ACE DB") && version >= 2 && version <= 6) {
        facts.format = FileFormat::kAce;
    } else {
        return facts;  // another product's file (an always encoded one among them) or a later
                       // format
    }
    facts.version = version;

    static const std::array<unsigned char, 128> kKeystream = HeaderKeystream();
    const std::size_t masked = facts.format == FileFormat::kJet3 ? 126 : 128;
    std::array<unsigned char, 128> h{};
    for (std::size_t i = 0; i < masked; ++i) h[i] = head[kMaskedAt + i] ^ kKeystream[i];
    auto at = [&h](std::size_t offset) { return h[offset - kMaskedAt]; };

    // A non-zero encoding key means the pages themselves are encoded (RC4 in
    // Jet, Office encryption in ACE).
    for (std::size_t i = 0; i < 4; ++i)
        if (at(kEncodingKeyAt + i) != 0) {
            facts.protection = Protection::kEncrypted;
            return facts;
        }
    // The password field is all zero without a password. Jet 4 and ACE also
    // XOR it with the whole days of the creation date, repeated.
    unsigned char dateMask[4] = {0, 0, 0, 0};
    std::size_t passwordLength = 20;
    if (facts.format != FileFormat::kJet3) {
        passwordLength = 40;
        unsigned char raw[8];
        for (std::size_t i = 0; i < 8; ++i) raw[i] = at(kCreationDateAt + i);
        double created = 0;
        std::memcpy(&created, raw, 8);
        // A damaged date must not make the conversion undefined.
        std::int32_t days = created > -2147483648.0 && created < 2147483648.0
                                ? static_cast<std::int32_t>(created)
                                : 0;
        std::memcpy(dateMask, &days, 4);
    }
    for (std::size_t i = 0; i < passwordLength; ++i)
        if ((at(kPasswordAt + i) ^ dateMask[i % 4]) != 0) {
            facts.protection = Protection::kPassword;
            break;
        }
    return facts;
}

}  // namespace ado::jet
