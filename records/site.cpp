/*
 * Renders directory reports and tallies their verdicts. A caller hands each report to the writer,
 * which counts it and sends it out at once as a German line or a JSON object; the summary then
 * prints the running counts, so it belongs after the last report. Texts arrive in code page 850:
 * the line form keeps them so, while the JSON form converts the findings to UTF-8.
 */
#include "records/site.h"

#include <nlohmann/json.hpp>

#include <cstring>

#include "console/codepage.h"
#include "records/show.h"

namespace records {
namespace {

std::string utf8_of(const std::string& cp850) {
    // Three bytes per character are enough, as no code page 850 character needs more in UTF-8; the
    // resize then cuts to the length written.
    std::string utf8(3 * cp850.size(), '\0');
    utf8.resize(console::detail::cp850_to_utf8(cp850, utf8.data()));
    return utf8;
}

nlohmann::json findings_json(const std::vector<Finding>& findings) {
    nlohmann::json list = nlohmann::json::array();
    for (const Finding& finding : findings) list.push_back({{"code", finding.code}, {"text", utf8_of(finding.text)}});
    return list;
}

nlohmann::json optional_json(const std::optional<std::int64_t>& value) {
    // An unknown value becomes null, so its key stays in the object.
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Problems after one another on the directory's line.
std::string joined(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& finding : findings) text += (text.empty() ? "" : "; ") + finding.text;
    return text;
}

}  // namespace

std::string first_numbers(const std::vector<std::int64_t>& numbers, std::int64_t count) {
    std::string text;
    for (const std::int64_t number : numbers) text += (text.empty() ? "" : ", ") + std::to_string(number);
    // The count may exceed the numbers kept: 1, 2, 3 with a count of 7 gives "1, 2, 3, ...".
    if (count > static_cast<std::int64_t>(numbers.size())) text += ", ...";
    return text;
}

std::string report_line(const DirectoryReport& report) {
    // Only the directory needs converting here, the other parts are already code page 850.
    std::string line = shown_name(report.dir) + ": " + report.verdict_text;
    if (!report.details.empty()) line += ": " + report.details;
    if (!report.problems.empty()) line += ": " + joined(report.problems);
    line += ".";
    for (const Finding& notice : report.notices) line += " Hinweis: " + notice.text + ".";
    return line + "\n";
}

std::string report_json(const DirectoryReport& report) {
    // The ordered type keeps the keys in the order they are set; the plain one would sort them.
    nlohmann::ordered_json object;
    object["dir"] = report.dir;
    object["verdict"] = report.verdict;
    object["records"] = optional_json(report.records);
    object["bytes_needed"] = optional_json(report.bytes_needed);
    object["bytes_free"] = optional_json(report.bytes_free);
    object["problems"] = findings_json(report.problems);
    object["notices"] = findings_json(report.notices);
    // From here on a key without a value is left out rather than null.
    if (report.bytes_written) object["bytes_written"] = *report.bytes_written;
    if (!report.backup.empty()) object["backup"] = report.backup;
    if (report.from_backup) {
        object["from_backup"] = *report.from_backup;
        object["first_from_backup"] = report.first_from_backup;
    }
    if (report.from_s05) {
        object["from_s05"] = *report.from_s05;
        object["first_from_s05"] = report.first_from_s05;
    }
    // A directory's name is bytes: one that is no UTF-8 gets U+FFFD where it breaks.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The verdict list and both outputs are held by reference and must outlive the writer.
ReportWriter::ReportWriter(const std::vector<VerdictName>& verdicts, bool json, Output& out, Output& errors)
    : verdicts_(verdicts), counts_(verdicts.size()), json_(json), out_(out), errors_(errors) {}

void ReportWriter::write(const DirectoryReport& report) {
    ++total_;
    for (std::size_t i = 0; i < verdicts_.size(); ++i) {
        // A code not in the list still counts in the total, but under no verdict.
        if (report.verdict == verdicts_[i].code) ++counts_[i];
    }
    // In JSON mode `out` passes bytes unchanged (see command_line.cpp), the objects are UTF-8.
    out_.text(json_ ? report_json(report) : report_line(report));
}

void ReportWriter::summary() {
    std::string line = "Zusammenfassung: " + std::to_string(total_) + (total_ == 1 ? " Verzeichnis" : " Verzeichnisse");
    for (std::size_t i = 0; i < verdicts_.size(); ++i) {
        // Verdicts that never occurred are listed too, with 0.
        line += ", " + std::to_string(counts_[i]) + " " + verdicts_[i].text;
    }
    line += ".\n";
    (json_ ? errors_ : out_).text(line);
}

}  // namespace records
