// Publication dates of update manifests.
#include "support.h"
#include "update/exchange/rfc3339.h"

using zarvo::update::DateTime;
using namespace zarvo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = DateTime::parse(text_of(data, size));
  if (parsed) {
    // The second may be 60, which leaves room for a leap second. The day is held only to 1 to 31,
    // whatever the month.
    require(parsed->month >= 1 && parsed->month <= 12 && parsed->day >= 1 && parsed->day <= 31 &&
                parsed->hour <= 23 && parsed->minute <= 59 && parsed->second <= 60 &&
                parsed->nanosecond < 1'000'000'000u,
            "every field of a parsed date-time is in range");
    // Values are compared, not texts, so the printed form may differ from the input's spelling as
    // long as it parses to an equal date-time.
    const auto again = DateTime::parse(parsed->to_string());
    require(again.has_value() && *again == *parsed, "a date-time prints as text that parses back");
  } else {
    require(!parsed.error().message().empty(), "a refusal says what is wrong");
  }
  return 0;
}
