#include "access/grant_table.h"

namespace zarvo::access {

GrantTable shipped_grant_table() {
  return GrantTable{};
}

}  // namespace zarvo::access
