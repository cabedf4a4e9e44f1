/*
 * Exposes the ZARVO_STANDIN_VERSION macro to callers as a string view.
 */
#include "browser_version.h"

namespace zarvo::standin {

std::string_view browser_version() {
  return ZARVO_STANDIN_VERSION;
}

}  // namespace zarvo::standin
