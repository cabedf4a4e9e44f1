#include "update/package/package_memory.h"

namespace zarvo::update {

// The heap commits a large reservation as it is written; there is nothing to advise.
void advise_package_buffer(std::span<std::byte>) {}

void prepare_package_stretch(std::span<std::byte>) {}

bool prepares_package_stretches() {
  return false;
}

}  // namespace zarvo::update
