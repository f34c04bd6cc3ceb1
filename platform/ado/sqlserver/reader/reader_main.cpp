// The data file reader process: reads one SQL Server data file and answers
// the host's requests (jet_wire.h, reader_service.h) until told to quit or
// the host goes away. It runs apart from the host so that whatever a damaged
// or hostile file makes of it ends here, within the request loop's limits.
//
// Usage: ovex-mdf-reader <file> <memory limit MiB> <CPU limit s>
#include <memory>
#include <string>

#include "../../jet/reader/reader_service.h"
#include "mdf_file.h"

namespace {

class ServedDataFile final : public ado::jet::reader::ServedFile {
  public:
    explicit ServedDataFile(const std::string& path) : file_(path) {}
    std::string ListTables() override { return file_.ListTables(); }
    std::string ReadTable(std::uint32_t id) override { return file_.ReadTable(id); }

  private:
    ado::sqlserver::reader::MdfFile file_;
};

std::unique_ptr<ado::jet::reader::ServedFile> Open(const std::string& path) {
    return std::make_unique<ServedDataFile>(path);
}

}  // namespace

int main(int argc, char** argv) { return ado::jet::reader::ServeRequests(argc, argv, Open); }
