// ovex-limits: the limits database from the command line. A host of the
// library's public interface like any other: every request goes through the
// request facade. Subcommands:
//   extract    the masks that apply, with their steps
//   plot       the same masks' steps as step curves in an SVG file
//   latitude   the latitude-dependent limit
//   service    the generic service of a class of station
//   tables     the tables of a database file and their row counts
//   convert    a Jet file copied into a SQLite file the library opens
// Exit codes: 0 found, 1 nothing found, 2 usage error, 3 failure (an answer
// that could not be written in full is a failure too).
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

#include "ado/database_file.h"
#include "convert_to_sqlite.h"
#include "day_number.h"
#include "exit_codes.h"
#include "limits_requests.h"
#include "output.h"
#include "plot_svg.h"
#include "progress_bar.h"
#include "record_fields.h"
#include "removed_on_interrupt.h"
#include "sample_database.h"
#include "table_counts.h"
#include "tool_error.h"

namespace ovextool {
namespace {

struct CommonOptions {
    std::string db;
    std::string format = "table";
};

struct ExtractOptions {
    std::string direction;
    std::string service;
    double frequency = 0;
    double bandwidth = 0;
    std::string date;
    int exam = 0;
    double selection = OVEX_MISSING_NUMBER;
};

// The --output that names standard output.
const char* const kStandardOutput = "-";

const std::map<std::string, Format> kFormats = {
    {"table", Format::kTable}, {"json", Format::kJson}, {"csv", Format::kCsv}};
const std::map<std::string, stOvexLinkDirectType> kDirections = {
    {"down", OVEX_LINK_DOWN}, {"up", OVEX_LINK_UP}, {"is", OVEX_LINK_IS}};

void Complain(const std::string& text) { std::cerr << "ovex-limits: " << text << "\n"; }

// An option whose value must not be empty: an unset variable in a script
// gives an empty word, which must not stand for the default.
const CLI::Validator kNotEmpty(
    [](std::string& text) { return text.empty() ? "must not be empty" : std::string(); },
    "NONEMPTY");

void AddDbOption(CLI::App& sub, CommonOptions& common) {
    sub.add_option("--db", common.db,
                   "Limits database file (.mdb, .accdb, .mdf, .sqlite, .sqlite3); default: the "
                   "sample database installed with the tool")
        ->check(kNotEmpty);
}

// Standard output and error, when the caller closed them, get a descriptor
// that refuses writes: so no file the tool opens later takes their number
// (and receives the answer), and a write to them fails as it should.
void GuardStandardDescriptors() {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

// Every answer ends here: it was delivered only if every write and the final
// flush succeeded (a full disk, a closed pipe with SIGPIPE ignored, a closed
// standard output all fail here).
int Delivered(int code) {
    errno = 0;
    std::cout.flush();
    const bool written = std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (written) return code;
    const int error = errno;
    Complain(std::string("cannot write the answer to standard output") +
             (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    return kFailure;
}

void AddFormatOption(CLI::App& sub, CommonOptions& common) {
    sub.add_option("--format", common.format, "Output format (default: table)")
        ->check(CLI::IsMember({"table", "json", "csv"}));
}

void AddExtractOptions(CLI::App& sub, ExtractOptions& o) {
    sub.add_option("--direction", o.direction, "Link direction")
        ->required()
        ->check(CLI::IsMember({"down", "up", "is"}));
    sub.add_option("--service", o.service, "Service")
        ->required()
        ->check(CLI::IsMember({"FSS", "BSS"}));
    sub.add_option("--frequency", o.frequency, "Centre frequency of the range, MHz")->required();
    sub.add_option("--bandwidth", o.bandwidth, "Width of the range, Hz")
        ->required()
        ->check(CLI::Validator(
            [](std::string& text) {
                // Parsed again here only to judge the sign; CLI11 converts it.
                char* end = nullptr;
                const double value = std::strtod(text.c_str(), &end);
                return end != text.c_str() && value < 0 ? "must not be negative: " + text
                                                        : std::string();
            },
            "NONNEGATIVE"));
    sub.add_option("--date", o.date, "Reference day, YYYY-MM-DD or YYYYMMDD")
        ->required()
        ->check(CLI::Validator(
            [](std::string& text) {
                return ParseDayNumber(text)
                           ? std::string()
                           : "not a day YYYY-MM-DD of the years 100 to 9999: " + text;
            },
            "DATE"));
    auto* exam = sub.add_option("--exam", o.exam, "Extract for one kind of examination")
                     ->check(CLI::IsMember({1, 2, 3}));
    sub.add_option("--selection", o.selection,
                   "Examination selection value (for --exam 2 and 3); default: no selection")
        ->needs(exam);
}

// The database to open: --db, else the sample database beside the tool.
std::optional<std::string> DatabasePath(const CommonOptions& common) {
    if (!common.db.empty()) return common.db;
    std::optional<std::string> sample = FindSampleDatabase();
    if (!sample) Complain("no --db given and the sample database was not found beside the tool");
    return sample;
}

// The database opened, or nothing (the reason has been written to stderr).
std::optional<std::string> OpenDatabase(LimitsDatabase& db, const CommonOptions& common) {
    std::optional<std::string> path = DatabasePath(common);
    if (!path) return std::nullopt;
    if (!db.Open(*path)) {
        Complain("cannot open the limits database '" + *path + "'");
        return std::nullopt;
    }
    return path;
}

// A request on an open database failed. The library has already reported why
// through the event-handler library (on stderr); the tool says what it tried.
int RequestFailed(const std::string& what) {
    Complain(what + " failed");
    return kFailure;
}

ExtractRequest MakeRequest(const ExtractOptions& o) {
    ExtractRequest r;
    r.direction = kDirections.at(o.direction);
    r.service = o.service;
    r.frequency = o.frequency;
    r.bandwidth = o.bandwidth;
    r.date = *ParseDayNumber(o.date);
    if (o.exam != 0) {
        r.exam = static_cast<stOvexExamCode>(o.exam);
        r.selection = o.selection;
    }
    return r;
}

int RunExtract(const CommonOptions& common, const ExtractOptions& o, const std::string& plotPath) {
    if (!std::isfinite(o.frequency) || !std::isfinite(o.bandwidth)) {
        Complain("--frequency and --bandwidth must be finite numbers");
        return kUsageError;
    }
    LimitsDatabase db;
    const std::optional<std::string> path = OpenDatabase(db, common);
    if (!path) return kFailure;
    Answer<std::vector<Mask>> answer = db.Extract(MakeRequest(o));
    if (answer.status == OVEX_ERROR) return RequestFailed("the extraction");
    if (plotPath.empty()) {
        WriteMasks(std::cout, answer.value, kFormats.at(common.format));
        return Delivered(answer.value.empty() ? kNothingFound : kFound);
    }
    if (answer.value.empty()) {
        Complain("no mask found; nothing plotted");
        return kNothingFound;
    }
    const std::string title =
        o.service + " " + o.direction + ", " + FormatNumber(o.frequency) + " MHz, " + o.date;
    // "-" is standard output, as for the tool's other answers; a file of that
    // name is "./-".
    if (plotPath == kStandardOutput) {
        WriteStepPlot(std::cout, answer.value, title);
        return Delivered(kFound);
    }
    // Written beside the target and renamed at the end, so that a failed
    // write leaves no partial plot and an earlier plot of that name intact.
    const std::string tempPath = plotPath + ".part-" + std::to_string(::getpid());
    const RemovedOnInterrupt partialPlot(tempPath);
    errno = 0;
    std::ofstream svg(tempPath, std::ios::binary | std::ios::trunc);
    if (svg) WriteStepPlot(svg, answer.value, title);
    svg.close();
    const int error = errno;
    std::error_code ec;
    if (svg) std::filesystem::rename(tempPath, plotPath, ec);
    if (!svg || ec) {
        std::error_code ignored;
        std::filesystem::remove(tempPath, ignored);
        const std::string reason = ec           ? ec.message()
                                   : error != 0 ? std::strerror(error)
                                                : "write failed";
        Complain("cannot write '" + plotPath + "': " + reason);
        return kFailure;
    }
    return kFound;
}

int RunLatitude(const CommonOptions& common, double latitude) {
    LimitsDatabase db;
    const std::optional<std::string> path = OpenDatabase(db, common);
    if (!path) return kFailure;
    Answer<double> answer = db.LimitAtLatitude(latitude);
    if (answer.status == OVEX_ERROR) return RequestFailed("the latitude request");
    WriteLatitudeLimit(std::cout, latitude, answer.value, kFormats.at(common.format));
    return Delivered(answer.value == OVEX_MISSING_NUMBER ? kNothingFound : kFound);
}

int RunService(const CommonOptions& common, const std::string& stationClass) {
    LimitsDatabase db;
    const std::optional<std::string> path = OpenDatabase(db, common);
    if (!path) return kFailure;
    Answer<std::string> answer = db.ServiceOfStationClass(stationClass);
    if (answer.status == OVEX_ERROR) return RequestFailed("the service request");
    WriteServiceCode(std::cout, stationClass, answer.value, kFormats.at(common.format));
    return Delivered(answer.value.empty() ? kNothingFound : kFound);
}

int RunTables(const CommonOptions& common) {
    std::optional<std::string> path = DatabasePath(common);
    if (!path) return kFailure;
    std::vector<TableCount> tables = CountTables(*path);
    WriteTableCounts(std::cout, tables, kFormats.at(common.format));
    return Delivered(tables.empty() ? kNothingFound : kFound);
}

// A progress bar on standard error, drawn only on a terminal.
ConvertProgress TerminalProgress() {
    ConvertProgress progress;
    if (!::isatty(STDERR_FILENO)) return progress;
    auto bar = std::make_shared<ProgressBar>(std::cerr);
    progress.onRows = [bar](const std::string& table, long long done, long long total) {
        bar->Update(table, done, total);
    };
    return progress;
}

int RunConvert(const std::string& in, const std::string& out, bool force) {
    if (IsSameFile(in, out)) {
        Complain("the output '" + out + "' is the input file; name another output");
        return kUsageError;
    }
    // The library picks a provider by the extension, so a copy under another
    // name would be written and then not open.
    if (ado::FileKindOfExtension(std::filesystem::path(out).extension().string()) !=
        ado::DatabaseFileKind::kSqlite) {
        Complain("the output '" + out +
                 "' must end in .sqlite or .sqlite3, the names the library opens as SQLite");
        return kUsageError;
    }
    ConvertSummary summary = ConvertToSqlite(in, out, force, TerminalProgress());
    std::cout << "copied " << summary.tables << " tables, " << summary.rows << " rows into " << out
              << "\n";
    return Delivered(summary.tables == 0 ? kNothingFound : kFound);
}

int Main(int argc, char** argv) {
    GuardStandardDescriptors();
    CLI::App app{
        "Read-only requests on a limits database of satellite link masks.\n"
        "Exit codes: 0 found, 1 nothing found, 2 usage error, 3 failure."};
    app.name("ovex-limits");
    app.require_subcommand(1);

    CommonOptions common;
    ExtractOptions extract;
    std::string plotPath;
    double latitude = 0;
    std::string stationClass;
    std::string convertIn, convertOut;
    bool force = false;

    CLI::App* extractCmd =
        app.add_subcommand("extract", "The masks that apply to a link, with their steps");
    AddExtractOptions(*extractCmd, extract);
    AddDbOption(*extractCmd, common);
    AddFormatOption(*extractCmd, common);

    CLI::App* plotCmd = app.add_subcommand(
        "plot", "The steps of the masks that apply, as step curves in an SVG file");
    AddExtractOptions(*plotCmd, extract);
    AddDbOption(*plotCmd, common);
    plotCmd->add_option("--output", plotPath, "SVG file to write; - for standard output")
        ->required()
        ->check(kNotEmpty);

    CLI::App* latitudeCmd =
        app.add_subcommand("latitude", "The limit that applies at a latitude (degrees, north > 0)");
    latitudeCmd->add_option("LAT", latitude, "Latitude in degrees, -90 to 90")
        ->required()
        ->check(CLI::Validator(
            [](std::string& text) {
                // NaN passes every range test; a latitude must be a number.
                char* end = nullptr;
                const double value = std::strtod(text.c_str(), &end);
                return end != text.c_str() && std::isnan(value) ? "not a number: " + text
                                                                : std::string();
            },
            "NUMBER"))
        ->check(CLI::Range(-90.0, 90.0));
    AddDbOption(*latitudeCmd, common);
    AddFormatOption(*latitudeCmd, common);

    CLI::App* serviceCmd =
        app.add_subcommand("service", "The generic service code of a class of station");
    // The library's record holds two bytes: two ASCII characters, or one
    // character that takes two bytes in UTF-8.
    serviceCmd
        ->add_option("CLASS", stationClass, "Class of station, 1 or 2 bytes (two ASCII characters)")
        ->required()
        ->check(CLI::Validator(
            [](std::string& text) {
                return text.empty() || text.size() > 2
                           ? "a class of station is 1 or 2 bytes long (two ASCII characters); '" +
                                 text + "' is " + std::to_string(text.size()) + " bytes"
                           : std::string();
            },
            "CLASS"));
    AddDbOption(*serviceCmd, common);
    AddFormatOption(*serviceCmd, common);

    CLI::App* tablesCmd =
        app.add_subcommand("tables", "The tables of a database file and their row counts");
    AddDbOption(*tablesCmd, common);
    AddFormatOption(*tablesCmd, common);

    CLI::App* convertCmd = app.add_subcommand(
        "convert",
        "Copy a Jet (.mdb), Access (.accdb) or SQL Server (.mdf) file into a SQLite file that "
        "the library opens");
    convertCmd->add_option("IN", convertIn, "File to read, of a kind told by its first bytes")
        ->required()
        ->check(kNotEmpty);
    convertCmd->add_option("OUT", convertOut, "SQLite file to write")->required()->check(kNotEmpty);
    convertCmd->add_flag("--force", force, "Replace OUT if it exists");

    // CLI11 takes an unknown word for a missing subcommand; name it instead.
    if (argc > 1 && argv[1][0] != '-') {
        try {
            app.get_subcommand_ptr(std::string(argv[1]));
        } catch (const CLI::OptionNotFound&) {
            std::cerr << "Unknown subcommand: " << argv[1] << "\n"
                      << "Run with --help for more information.\n";
            return kUsageError;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kUsageError;
    }

    try {
        if (*extractCmd) return RunExtract(common, extract, "");
        if (*plotCmd) return RunExtract(common, extract, plotPath);
        if (*latitudeCmd) return RunLatitude(common, latitude);
        if (*serviceCmd) return RunService(common, stationClass);
        if (*tablesCmd) return RunTables(common);
        if (*convertCmd) return RunConvert(convertIn, convertOut, force);
    } catch (const ToolError& e) {
        Complain(e.what());
        return kFailure;
    } catch (const std::exception& e) {
        Complain(std::string("unexpected failure: ") + e.what());
        return kFailure;
    }
    return kUsageError;
}

}  // namespace
}  // namespace ovextool

int main(int argc, char** argv) { return ovextool::Main(argc, argv); }
