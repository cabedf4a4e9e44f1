#include "update/package/command_line.h"

namespace zarvo::update {
namespace {

using config::InstallMode;

// PREFIX"TEXT", built by appending: GCC 12 at -O3 reports a false -Wrestrict on
// `"literal" + std::string` (its bug 105329), and the release build makes warnings errors.
std::string in_quotes(std::string_view text, std::string_view prefix = {}) {
  std::string out;
  out.reserve(prefix.size() + text.size() + 2);
  out.append(prefix).append(1, '"').append(text).append(1, '"');
  return out;
}

std::vector<std::string> nsis_switches(InstallMode mode) {
  switch (mode) {
    case InstallMode::kPassive:
      return {"/P", "/R"};
    case InstallMode::kQuiet:
      return {"/S", "/R"};
    case InstallMode::kBasicUi:
      return {};
  }
  return {};
}

std::string msiexec_switch(InstallMode mode) {
  switch (mode) {
    case InstallMode::kPassive:
      return "/passive";
    case InstallMode::kQuiet:
      return "/quiet";
    case InstallMode::kBasicUi:
      return "/qb+";
  }
  return "/passive";
}

// Paths travel as UTF-8 text, which the Windows side widens.
std::string path_text(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string replace_all(std::string_view text, char from, std::string_view to) {
  std::string out;
  for (char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string escape_nsis_argument(std::string_view argument) {
  const bool quoted = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string out;
  if (quoted) {
    out += '"';
  }
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // The run before a quote doubles and one more escapes the quote itself.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  if (quoted) {
    // A trailing run would otherwise escape the closing quote.
    out.append(backslashes * 2, '\\');
    out += '"';
  } else {
    out.append(backslashes, '\\');
  }
  return out;
}

std::string escape_msi_argument(std::string_view argument) {
  if (argument.empty()) {
    return R"("""")";
  }
  if (argument.find_first_of(" \"") == std::string_view::npos) {
    return std::string(argument);
  }
  const std::string escaped = replace_all(argument, '"', R"("""")");
  const std::size_t equals = escaped.find('=');
  if (escaped.starts_with('-') && equals != std::string::npos) {
    return escaped.substr(0, equals) + R"(="")" + escaped.substr(equals + 1) + R"("")";
  }
  return R"("")" + escaped + R"("")";
}

std::string msiexec_path(std::optional<std::string_view> system_root) {
  if (!system_root) {
    return "msiexec.exe";
  }
  return std::string(*system_root) + R"(\System32\msiexec.exe)";
}

std::string join_arguments(std::span<const std::string> arguments) {
  std::string text;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) {
      text += ' ';
    }
    text += arguments[i];
  }
  return text;
}

InstallerLaunch installer_launch(const InstallerPackage& package, InstallMode mode,
                                 std::span<const std::string> program_arguments,
                                 std::span<const std::string> installer_arguments,
                                 std::optional<std::string_view> system_root) {
  const auto passed_on =
      program_arguments.empty() ? program_arguments : program_arguments.subspan(1);
  InstallerLaunch launch;
  if (package.kind == InstallerKind::kNsis) {
    launch.file = path_text(package.path);
    launch.arguments = nsis_switches(mode);
    launch.arguments.push_back("/UPDATE");
    launch.arguments.push_back("/ARGS");
    for (const auto& argument : passed_on) {
      launch.arguments.push_back(escape_nsis_argument(argument));
    }
    launch.arguments.insert(launch.arguments.end(), installer_arguments.begin(),
                            installer_arguments.end());
    return launch;
  }

  launch.file = msiexec_path(system_root);
  launch.arguments = {"/i", in_quotes(path_text(package.path)), msiexec_switch(mode),
                      "/promptrestart"};
  launch.arguments.insert(launch.arguments.end(), installer_arguments.begin(),
                          installer_arguments.end());
  launch.arguments.push_back("AUTOLAUNCHAPP=True");
  std::vector<std::string> escaped;
  for (const auto& argument : passed_on) {
    escaped.push_back(escape_msi_argument(argument));
  }
  launch.arguments.push_back(in_quotes(join_arguments(escaped), "LAUNCHAPPARGS="));
  return launch;
}

}  // namespace zarvo::update
