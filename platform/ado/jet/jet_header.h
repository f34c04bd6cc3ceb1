// What the first page of a file says about it: whether it is a Jet or ACE
// database at all, which format, and whether it is locked by a database
// password or encrypted. Pure; used by the provider before it starts a reader
// and by the reader before it trusts libmdb with the file, so that a
// protected file is refused rather than read around its lock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ado::jet {

enum class FileFormat { kNotJet, kJet3, kJet4, kAce };

enum class Protection { kNone, kPassword, kEncrypted };

struct HeaderFacts {
    FileFormat format = FileFormat::kNotJet;
    int version = -1;  // the format byte: 0 Jet 3, 1 Jet 4, 2..6 ACE 12..17
    Protection protection = Protection::kNone;
};

// Bytes of the header that Inspect needs to see: the masked region ends
// within the first 0x100 bytes of every format.
constexpr std::size_t kHeaderBytes = 0x100;

// Classifies the first `size` bytes of a file. A file shorter than
// kHeaderBytes, with another signature or an unknown format byte is kNotJet.
HeaderFacts InspectHeader(const unsigned char* head, std::size_t size);

}  // namespace ado::jet
