// The request loop every reader program runs: bounds on its own memory,
// processor time, files and core dumps, then the host's requests (jet_wire.h)
// on file descriptor 3 until told to quit or the host goes away. The file is
// opened at the first request, so that a file that cannot be read is an
// answer the host can show rather than a reader that is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ado::jet::reader {

// One file a reader program serves.
class ServedFile {
  public:
    virtual ~ServedFile() = default;
    // The 'L' answer payload. Throws std::exception with the reason.
    virtual std::string ListTables() = 0;
    // The 'T' answer payload for the table the 'L' answer numbered id.
    virtual std::string ReadTable(std::uint32_t id) = 0;
    // Sends one part of an answer ahead of the rest (jet_wire.h).
    using PartSender = std::function<void(const std::string& part)>;
    // The same answer, of which any leading parts may go through sendPart as
    // they are ready, so that the host takes them in while the rest is read;
    // returns what is left. Unless a file overrides it, the whole answer is
    // what is left.
    virtual std::string ReadTable(std::uint32_t id, const PartSender& sendPart) {
        (void)sendPart;
        return ReadTable(id);
    }
};

// Opens path; throws std::runtime_error saying why it cannot be served.
using FileOpener = std::unique_ptr<ServedFile> (*)(const std::string& path);

// The whole life of a reader program: argv is <file> <memory limit MiB> <CPU
// limit s>. Returns the exit status.
int ServeRequests(int argc, char** argv, FileOpener open);

}  // namespace ado::jet::reader
