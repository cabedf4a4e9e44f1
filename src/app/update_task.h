#pragma once

// The running program's update: the checker's environment, the prompt and the flow to install.

#include <functional>
#include <string>
#include <string_view>

#include "access/message_dialog.h"
#include "app/error_line.h"
#include "app/startup.h"
#include "shell/application.h"
#include "update/exchange/checker.h"
#include "update/update_error.h"

namespace zarvo::app {

// The question put to the user once a newer version has been downloaded and verified, for a
// version in its canonical form, e.g. "1.15.0": an information message with the installing
// button first and default, and no owner window, so the main window stays usable meanwhile.
[[nodiscard]] access::MessageRequest update_prompt(std::string_view version);

// Shows the prompt and waits for the answer: true only for the installing button. Called on a
// worker thread of the task runtime.
using AskUser = std::function<bool(const access::MessageRequest&)>;

// Asks through the native message dialog of the running application.
[[nodiscard]] AskUser dialog_asker(const shell::AppHandle& app);

// What the checker needs from the running program: this build's constants, the extra CA of demo
// and test builds, the process, and the shell's clean-up before the installer takes over.
[[nodiscard]] update::CheckerEnvironment checker_environment(const shell::AppHandle& app);

// The update flow: check, download and verify, ask, and install on consent (which ends the
// process). Every failure goes to `report`; no update and a declined prompt end it quietly.
void run_update(const config::UpdaterConfig& config, const config::PackageInfo& package,
                update::CheckerEnvironment environment, const AskUser& ask,
                const std::function<void(const update::UpdateError&)>& report);

// Makes the way to ask the user for a running application.
using AskerFor = std::function<AskUser(const shell::AppHandle&)>;

// The task that start-up hands to the task runtime: the flow above with the updater service's
// settings, reporting failures on standard error.
[[nodiscard]] UpdateTask make_update_task(AskerFor asker_for);

}  // namespace zarvo::app
