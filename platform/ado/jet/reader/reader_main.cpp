// The Jet reader process: opens one Jet file with libmdb and answers the host's
// requests (see jet_wire.h and reader_service.h) until told to quit or the
// host goes away. It runs apart from the host because libmdb writes to
// standard error and can crash, hang or exhaust memory on a damaged file; here
// that ends this process only, within the limits the request loop sets.
//
// Usage: ovex-mdb-reader <file> <memory limit MiB> <CPU limit s>
#include <memory>
#include <string>

#include "jet_file.h"
#include "reader_service.h"

namespace {

class ServedJetFile final : public ado::jet::reader::ServedFile {
  public:
    explicit ServedJetFile(const std::string& path) : file_(path) {}
    std::string ListTables() override { return file_.ListTables(); }
    std::string ReadTable(std::uint32_t page) override { return file_.ReadTable(page); }
    std::string ReadTable(std::uint32_t page, const PartSender& sendPart) override {
        return file_.ReadTable(page, sendPart);
    }

  private:
    ado::jet::reader::JetFile file_;
};

std::unique_ptr<ado::jet::reader::ServedFile> Open(const std::string& path) {
    return std::make_unique<ServedJetFile>(path);
}

}  // namespace

int main(int argc, char** argv) { return ado::jet::reader::ServeRequests(argc, argv, Open); }
