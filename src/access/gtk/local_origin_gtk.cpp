#include "access/origin.h"

namespace zarvo::access {

// The GTK shell registers the local scheme with its web context.
LocalOriginRule platform_local_origin() {
  return custom_scheme_local_origin();
}

}  // namespace zarvo::access
