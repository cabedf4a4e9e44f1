#include <gtest/gtest.h>

#include "shell/single_instance.h"

namespace zarvo::shell::instance {
namespace {

// The identifier comes from the maker's domain, whose labels may hold digits and hyphens; the bus
// refuses a label that begins with a digit, and an object path takes neither "-" nor ".".
TEST(SingleInstance, BusNamesForAnIdentifier) {
  struct Case {
    const char* identifier;
    const char* id;
    const char* path;
  };
  const Case cases[] = {
      {"tv.zarvo.mirv", "tv.zarvo.mirv", "/tv/zarvo/mirv"},
      {"kr.2tv.mirv", "kr._2tv.mirv", "/kr/_2tv/mirv"},
      {"com.zarvo-tv.mirv", "com.zarvo_tv.mirv", "/com/zarvo_tv/mirv"},
      {"1.22-a.mirv", "_1._22_a.mirv", "/_1/_22_a/mirv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bus_application_id(c.identifier), c.id) << c.identifier;
    EXPECT_EQ(bus_object_path(bus_application_id(c.identifier)), c.path) << c.identifier;
  }
}

}  // namespace
}  // namespace zarvo::shell::instance
