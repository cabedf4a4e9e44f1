#include "access/origin.h"

namespace zarvo::access {

// The Windows web view serves the local pages on a host name of the loopback domain.
LocalOriginRule platform_local_origin() {
  return localhost_local_origin();
}

}  // namespace zarvo::access
