#pragma once

// The record of what the host did, for the tests on the Linux side: one JSON object per line,
// appended to the file that ZARVO_STANDIN_LOG names and written through at once, so that a test
// reading the file while the program runs sees every record up to now. Without the variable
// nothing is written.

#include <nlohmann/json.hpp>

namespace zarvo::standin {

void record(const nlohmann::json& entry);

// An HRESULT as the records show it: the unsigned number, 2147942487 for E_INVALIDARG.
inline unsigned long hresult(long hr) {
  return static_cast<unsigned long>(hr);
}

// Shorthand for the records that are only an event's name and a few fields.
inline void record(const char* event, nlohmann::json fields = nlohmann::json::object()) {
  fields["event"] = event;
  record(fields);
}

}  // namespace zarvo::standin
