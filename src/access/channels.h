#pragma once

// The channels on which native code streams values to a page.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <mutex>
#include <string>

#include "access/access_error.h"

namespace zarvo::access {

// Queues of values that native code streams to a page; the page collects them through the
// bridge's own fetch command. Safe to use from any thread.
class ChannelTable {
 public:
  using Id = std::uint32_t;

  Id open();
  // False when the channel is not open.
  bool push(Id id, nlohmann::json value);
  void close(Id id);

  // Takes every queued value, oldest first, as an array; kNoChannel for a channel not open.
  [[nodiscard]] std::expected<nlohmann::json, AccessError> fetch(Id id);

 private:
  std::mutex mutex_;
  Id next_ = 1;
  std::map<Id, std::deque<nlohmann::json>> queues_;
};

}  // namespace zarvo::access
