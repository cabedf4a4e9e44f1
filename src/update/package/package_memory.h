#pragma once

// The memory a downloading package is held in, and what the platform does to make it cheap.

#include <cstddef>
#include <span>

namespace zarvo::update {

// The package is held in memory while it downloads. Its body arrives in small chunks, and on a
// large package the first write to each fresh page of memory costs more than the transfer
// itself: the platform is asked to back the reserved buffer with large pages, and to map each
// stretch ahead of the body in one call instead of one fault per page (BufferPreparer does it
// beside the transfer). Both are advice only: a platform without them leaves the memory as it is.

// Once, for the whole buffer reserved for the announced length.
void advise_package_buffer(std::span<std::byte> reserved);

// Before the body is written into `next`, a stretch of the reserved buffer.
void prepare_package_stretch(std::span<std::byte> next);

// Whether prepare_package_stretch() does anything here: where it does not, no thread is spent on
// calling it.
bool prepares_package_stretches();

}  // namespace zarvo::update
