// Runs the program's update flow once against the endpoint given, optionally under an
// address-space limit, and then says it is still alive. Usage: probe URL CA_FILE [LIMIT_MIB]
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/update_task.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    return 2;
  }
  std::ifstream ca_file(argv[2]);
  std::stringstream ca;
  ca << ca_file.rdbuf();
  if (argc > 3) {
    const rlim_t limit = std::stoull(argv[3]) << 20;
    const rlimit address_space{limit, limit};
    if (::setrlimit(RLIMIT_AS, &address_space) != 0) {
      return 3;
    }
  }
  zarvo::config::UpdaterConfig config;
  config.endpoints.push_back(zarvo::config::Url::parse(argv[1]).value());
  config.pubkey = "unused";
  zarvo::update::CheckerEnvironment environment{
      .build = {"linux", "x86_64", zarvo::update::PackageKind::kNone},
      .extra_ca_pem = ca.str(),
      .process = {.arguments = {argv[0]}, .executable = std::filesystem::path("/opt/zarvo/mirv")},
  };
  zarvo::app::run_update(
      config, zarvo::config::PackageInfo{.name = "ZARVO TV", .version = "1.14.0"},
      std::move(environment), [](const zarvo::access::MessageRequest&) { return false; },
      [](const zarvo::update::UpdateError& error) {
        zarvo::app::write_to_stderr(zarvo::app::update_failure_line(error));
      });
  std::puts("still running");
  return 0;
}
