#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// The log the tests read: one JSON object a line, UTF-8, appended, each line written through at
// once. Without a log file nothing is written.
namespace corvena::standin {

using Json = nlohmann::ordered_json;

void open_log(const std::wstring& path);
void log(const Json& line);
// For DllMain: a finished line, written with WriteFile alone.
void log_line_raw(std::string_view line);

}  // namespace corvena::standin
