#pragma once

// What the application is built from: the compiled-in configuration and local pages.

#include "config/app_config.h"
#include "shell/local_content.h"

namespace zarvo::shell {

// The compiled-in application context, built once at start-up and owned by the application.
struct AppContext {
  config::CompiledConfig compiled;
  LocalPageSet pages;

  const config::AppConfig& config() const { return compiled.config; }
};

}  // namespace zarvo::shell
