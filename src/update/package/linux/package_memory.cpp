#include "update/package/package_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace zarvo::update {
namespace {

// The whole pages inside the range; madvise takes page-aligned ranges only.
std::span<std::byte> whole_pages(std::span<std::byte> range) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(range.data()) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(range.data()) + range.size()) & ~(page - 1);
  if (end <= begin) {
    return {};
  }
  return {reinterpret_cast<std::byte*>(begin), end - begin};
}

void advise(std::span<std::byte> range, int advice) {
  const auto pages = whole_pages(range);
  if (!pages.empty()) {
    ::madvise(pages.data(), pages.size(), advice);  // advice: a refusal changes nothing
  }
}

}  // namespace

void advise_package_buffer(std::span<std::byte> reserved) {
  advise(reserved, MADV_HUGEPAGE);
}

void prepare_package_stretch(std::span<std::byte> next) {
  // Kernels before 5.14 refuse the advice; the pages then fault in one by one as before.
  advise(next, MADV_POPULATE_WRITE);
}

bool prepares_package_stretches() {
  return true;
}

}  // namespace zarvo::update
