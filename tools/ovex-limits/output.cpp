/*
 * Writes the answers of the subcommands to a stream as JSON, CSV or text tables. Each public
 * function switches on the format and builds its output from the small helpers above it. Values
 * that may be missing travel as optionals, which OrNull turns into JSON nulls and OrEmpty into
 * empty cells. Nothing here flushes the stream or checks it for errors; that is left to the
 * caller.
 */
#include "output.h"

#include <nlohmann/json.hpp>

#include "day_number.h"
#include "record_fields.h"
#include "terminal_text.h"
#include "text_table.h"

namespace ovextool {

namespace {

// ordered_json keeps the members in the records' order.
using json = nlohmann::ordered_json;

// The document as indented text. Texts from the database that are not UTF-8
// (a file in a single-byte code page) get U+FFFD for each bad byte instead of
// making the whole answer fail.
std::string Dump(const json& doc) {
    return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

// Keeps the member in the object when its value is absent, and keeps a number a JSON number rather
// than a text.
template <class T>
json OrNull(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

// Absent gives an empty text, so it stays distinct from an integer 0, which gives "0".
// Floating-point values go through FormatNumber because std::to_string would fix them at six
// decimals, 0.5 becoming 0.500000.
template <class T>
std::string OrEmpty(const std::optional<T>& value) {
    if (!value) return "";
    if constexpr (std::is_floating_point_v<T>) {
        return FormatNumber(*value);
    } else {
        return std::to_string(*value);
    }
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: the text 5" dish becomes "5"" dish".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

// An empty field still gets its comma, so the columns keep their places: 1, nothing and x give
// 1,,x.
void WriteCsvLine(std::ostream& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) out << (i ? "," : "") << CsvField(fields[i]);
    out << '\n';
}

// The validity days go out as the record gives them, without the formatting that DayOrOpen applies
// for the table.
json MaskToJson(const Mask& mask) {
    const stOvexExams& r = mask.record;
    auto steps = json::array();
    // Step fields at or past this count are left out of the object; one below it without a value
    // is written as null. All steps of one mask therefore have the same keys.
    const int fieldCount = StepFieldCount(mask);
    for (const stOvexMaskStep& step : mask.steps) {
        auto s = json::object();
        for (int f = 0; f < fieldCount; ++f) {
            s[kStepFields[f].name] = OrNull(Present(step.*kStepFields[f].member));
        }
        steps.push_back(s);
    }
    json m;
    m["maskId"] = OrNull(PresentNumber(r.maskId));
    m["rrReference"] = r.rrReference;
    m["ruleType"] = r.ruleType;
    m["validFrom"] = OrNull(PresentValidFrom(r));
    m["validTo"] = OrNull(PresentValidTo(r));
    m["maskArgmt"] = OrNull(PresentNumber(r.maskArgmt));
    m["freqMin"] = OrNull(Present(r.freqMin));
    m["freqMax"] = OrNull(Present(r.freqMax));
    m["rrRegion"] = r.rrRegion;
    m["rrService"] = r.rrService;
    m["linkDirection"] = r.linkDirection;
    m["rfDiam"] = OrNull(Present(r.rfDiam));
    m["rfBandWdth"] = OrNull(Present(r.rfBandWdth));
    m["rfPattern"] = r.rfPattern;
    m["rfPatternRr"] = r.rfPatternRr;
    // This is the record's own count. The steps array holds what was copied, and is empty when the
    // record came without steps, whatever the count says.
    m["nbSteps"] = r.nbSteps;
    m["steps"] = steps;
    return m;
}

std::string DayOrOpen(const std::optional<int>& day) {
    return day ? FormatDayNumber(static_cast<std::uint32_t>(*day)) : "open";
}

// Writes a heading, the record turned on its side as field and value rows, then one row per step.
// Both ways out end with a blank line, which separates one mask from the next.
void WriteMaskTable(std::ostream& out, const Mask& mask) {
    const stOvexExams& r = mask.record;
    out << "mask " << OrEmpty(PresentNumber(r.maskId)) << ": " << TerminalText(r.rrReference);
    if (r.ruleType[0] != '\0') out << " (" << TerminalText(r.ruleType) << ")";
    out << '\n';
    TextTable about({"field", "value"});
    // One operand must be a std::string for + to join the texts.
    about.AddRow({"service", std::string(r.rrService) + " " + r.linkDirection});
    about.AddRow({"region", r.rrRegion});
    about.AddRow({"frequency", OrEmpty(Present(r.freqMin)) + " - " + OrEmpty(Present(r.freqMax))});
    about.AddRow({"valid", DayOrOpen(PresentValidFrom(r)) + " to " + DayOrOpen(PresentValidTo(r))});
    about.AddRow({"maskArgmt", OrEmpty(PresentNumber(r.maskArgmt))});
    about.AddRow({"rfDiam", OrEmpty(Present(r.rfDiam))});
    about.AddRow({"rfBandWdth", OrEmpty(Present(r.rfBandWdth))});
    about.AddRow({"rfPattern", r.rfPattern});
    about.AddRow({"rfPatternRr", r.rfPatternRr});
    about.AddRow({"nbSteps", std::to_string(r.nbSteps)});
    about.Write(out, "  ");
    if (mask.steps.empty()) {
        out << '\n';
        return;
    }
    // Only the step columns that hold a value in some step, to keep it narrow.
    std::vector<int> shown;
    // Fields are the outer loop and the break stops at the first step with a value, so each index
    // enters once and in field order. Values found only in fields 0 and 3 give shown = {0, 3},
    // hence three columns with the step number.
    for (int f = 0; f < StepFieldCount(mask); ++f) {
        for (const stOvexMaskStep& step : mask.steps) {
            if (Present(step.*kStepFields[f].member)) {
                shown.push_back(f);
                break;
            }
        }
    }
    std::vector<std::string> headers{"step"};
    for (int f : shown) headers.push_back(kStepFields[f].name);
    TextTable steps(headers);
    for (std::size_t i = 0; i < mask.steps.size(); ++i) {
        std::vector<std::string> row{std::to_string(i + 1)};
        // Goes through the same list as the headers, so every row has as many cells as there are
        // headers. A step lacking a value that another step has gets an empty cell.
        for (int f : shown) row.push_back(OrEmpty(Present(mask.steps[i].*kStepFields[f].member)));
        steps.AddRow(row);
    }
    out << '\n';
    steps.Write(out, "  ");
    out << '\n';
}

// The first 16 names must stay in the order of the fields list in WriteMasks, which pairs with
// them by position only. The last, step, is filled for each line from the loop index.
const std::vector<std::string> kMaskCsvHeaders = {
    "maskId",     "rrReference", "ruleType",    "validFrom", "validTo",       "maskArgmt",
    "freqMin",    "freqMax",     "rrRegion",    "rrService", "linkDirection", "rfDiam",
    "rfBandWdth", "rfPattern",   "rfPatternRr", "nbSteps",   "step"};

}  // namespace

void WriteMasks(std::ostream& out, const std::vector<Mask>& masks, Format format) {
    // None of the four Write functions has a default case, so a new format needs a case in each or
    // it writes nothing.
    switch (format) {
        case Format::kJson: {
            json doc;
            doc["count"] = masks.size();
            // Set explicitly because an untouched member would be printed as null, not [], when
            // there are no masks.
            doc["masks"] = json::array();
            for (const Mask& mask : masks) doc["masks"].push_back(MaskToJson(mask));
            out << Dump(doc) << '\n';
            break;
        }
        case Format::kCsv: {
            // Copied because the step columns are appended to it.
            std::vector<std::string> headers = kMaskCsvHeaders;
            // Step columns are prefixed: a mask and its steps both have an rfDiam.
            for (const StepField& f : kStepFields) headers.push_back(std::string("step.") + f.name);
            WriteCsvLine(out, headers);
            for (const Mask& mask : masks) {
                const stOvexExams& r = mask.record;
                std::vector<std::string> fields = {OrEmpty(PresentNumber(r.maskId)),
                                                   r.rrReference,
                                                   r.ruleType,
                                                   OrEmpty(PresentValidFrom(r)),
                                                   OrEmpty(PresentValidTo(r)),
                                                   OrEmpty(PresentNumber(r.maskArgmt)),
                                                   OrEmpty(Present(r.freqMin)),
                                                   OrEmpty(Present(r.freqMax)),
                                                   r.rrRegion,
                                                   r.rrService,
                                                   r.linkDirection,
                                                   OrEmpty(Present(r.rfDiam)),
                                                   OrEmpty(Present(r.rfBandWdth)),
                                                   r.rfPattern,
                                                   r.rfPatternRr,
                                                   std::to_string(r.nbSteps)};
                // A mask without steps still gets one line: resizing to the header's width adds
                // empty cells for the step number and all step columns.
                if (mask.steps.empty()) {
                    fields.resize(headers.size());
                    WriteCsvLine(out, fields);
                    continue;
                }
                // CSV has no nesting, so the mask's fields are repeated for each step: a mask with
                // three steps gives three lines, numbered 1 to 3.
                for (std::size_t i = 0; i < mask.steps.size(); ++i) {
                    std::vector<std::string> line = fields;
                    line.push_back(std::to_string(i + 1));
                    // The bound must equal the number of entries in kStepFields, from which the
                    // header was built, or lines and header differ in width. Fields that this mask
                    // does not use are left blank, so masks with different field counts share one
                    // header.
                    for (int f = 0; f < 17; ++f) {
                        line.push_back(f < StepFieldCount(mask)
                                           ? OrEmpty(Present(mask.steps[i].*kStepFields[f].member))
                                           : "");
                    }
                    WriteCsvLine(out, line);
                }
            }
            break;
        }
        case Format::kTable:
            // Only the table format says so in words; JSON shows a count of 0 and CSV the header
            // line alone.
            if (masks.empty()) out << "no mask found\n";
            for (const Mask& mask : masks) WriteMaskTable(out, mask);
            break;
    }
}

// A missing limit is null in JSON, an empty cell in CSV and "none" in the table.
void WriteLatitudeLimit(std::ostream& out, double latitude, double limit, Format format) {
    switch (format) {
        case Format::kJson: {
            json doc;
            doc["latitude"] = latitude;
            doc["limit"] = OrNull(Present(limit));
            out << Dump(doc) << '\n';
            break;
        }
        case Format::kCsv:
            WriteCsvLine(out, {"latitude", "limit"});
            WriteCsvLine(out, {FormatNumber(latitude), OrEmpty(Present(limit))});
            break;
        case Format::kTable: {
            TextTable table({"latitude", "limit"});
            // The condition tests whether a value is present, not whether the number is nonzero.
            table.AddRow({FormatNumber(latitude), Present(limit) ? FormatNumber(limit) : "none"});
            table.Write(out);
            break;
        }
    }
}

void WriteServiceCode(std::ostream& out, const std::string& stationClass,
                      const std::string& servCode, Format format) {
    // An empty code means that no row matched. Making it an absent optional lets JSON show null
    // and the table "none", while CSV writes the empty text as it is.
    std::optional<std::string> service;
    if (!servCode.empty()) service = servCode;
    switch (format) {
        case Format::kJson: {
            json doc;
            doc["stationClass"] = stationClass;
            doc["servCode"] = OrNull(service);
            out << Dump(doc) << '\n';
            break;
        }
        case Format::kCsv:
            WriteCsvLine(out, {"stationClass", "servCode"});
            WriteCsvLine(out, {stationClass, servCode});
            break;
        case Format::kTable: {
            TextTable table({"stationClass", "servCode"});
            table.AddRow({stationClass, service ? *service : "none"});
            table.Write(out);
            break;
        }
    }
}

// Tables appear in the order given. An empty list gets no message of its own, unlike in
// WriteMasks: JSON holds an empty array and CSV only the header line.
void WriteTableCounts(std::ostream& out, const std::vector<TableCount>& tables, Format format) {
    switch (format) {
        case Format::kJson: {
            json doc;
            doc["tables"] = json::array();
            for (const TableCount& t : tables) {
                json entry;
                entry["name"] = t.name;
                entry["rows"] = t.rows;
                doc["tables"].push_back(entry);
            }
            out << Dump(doc) << '\n';
            break;
        }
        case Format::kCsv:
            WriteCsvLine(out, {"name", "rows"});
            for (const TableCount& t : tables) WriteCsvLine(out, {t.name, std::to_string(t.rows)});
            break;
        case Format::kTable: {
            TextTable table({"table", "rows"});
            for (const TableCount& t : tables) table.AddRow({t.name, std::to_string(t.rows)});
            table.Write(out);
            break;
        }
    }
}

}  // namespace ovextool
