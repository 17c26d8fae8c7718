/*
 * Saves what a runtime saw of its start as tagged, length-prefixed fields and reads it back for
 * the tests. The writer and reader share the set of tags, so a new field must be added to both;
 * the reader rejects a tag it does not know. Repeated "arg" and "env" fields build up their lists
 * in file order.
 */
#include "RuntimeRecord.h"

#include <sstream>
#include <stdexcept>

#include "Files.h"

namespace qbtest {

namespace {

void putField(std::ostringstream& out, const char* tag, const std::string& value) {
    out << tag << ' ' << value.size() << '\n' << value << '\n';
}

}  // namespace

std::optional<std::string> RuntimeRecord::variable(const std::string& name) const {
    // The "=" keeps "PATH" from matching "PATHEXT=x". A variable set to nothing gives an empty
    // string, not nullopt, and the first match wins.
    const std::string prefix = name + "=";
    for (const std::string& entry : environment) {
        if (entry.compare(0, prefix.size(), prefix) == 0) return entry.substr(prefix.size());
    }
    return std::nullopt;
}

void writeRuntimeRecord(const std::filesystem::path& file, const RuntimeRecord& record) {
    std::ostringstream out;
    for (const std::string& arg : record.argv) putField(out, "arg", arg);
    putField(out, "cwd", record.workingDirectory);
    putField(out, "exe", record.executable);
    putField(out, "pid", std::to_string(record.processId));
    for (const std::string& entry : record.environment) putField(out, "env", entry);
    putField(out, "sigpipe", record.brokenPipeSignal);
    // Renamed into place when complete, so a reader that does not wait for the writer never
    // sees half a record.
    std::filesystem::path partial = file;
    // Kept beside the target, so that the rename stays within one file system.
    partial += ".partial";
    writeFile(partial, out.str());
    std::filesystem::rename(partial, file);
}

RuntimeRecord readRuntimeRecord(const std::filesystem::path& file) {
    const std::string content = readFile(file);
    RuntimeRecord record;
    std::size_t at = 0;
    while (at < content.size()) {
        const std::size_t blank = content.find(' ', at);
        const std::size_t lineEnd = content.find('\n', at);
        // A blank found after the line end belongs to a later line, so this header has no length.
        if (blank == std::string::npos || lineEnd == std::string::npos || blank > lineEnd) {
            throw std::runtime_error("malformed runtime record " + file.string());
        }
        const std::string tag = content.substr(at, blank - at);
        const std::size_t length = std::stoul(content.substr(blank + 1, lineEnd - blank - 1));
        // The value's closing line feed counts too. For "arg 3\n-Xa\n" lineEnd is 5, the value
        // starts at 6 and the next field at 10.
        if (lineEnd + 1 + length + 1 > content.size()) {
            throw std::runtime_error("truncated runtime record " + file.string());
        }
        std::string value = content.substr(lineEnd + 1, length);
        at = lineEnd + 1 + length + 1;
        if (tag == "arg") {
            record.argv.push_back(std::move(value));
        } else if (tag == "cwd") {
            record.workingDirectory = std::move(value);
        } else if (tag == "exe") {
            record.executable = std::move(value);
        } else if (tag == "pid") {
            record.processId = std::stoi(value);
        } else if (tag == "env") {
            record.environment.push_back(std::move(value));
        } else if (tag == "sigpipe") {
            record.brokenPipeSignal = std::move(value);
        } else {
            throw std::runtime_error("unknown field " + tag + " in " + file.string());
        }
    }
    return record;
}

}  // namespace qbtest
