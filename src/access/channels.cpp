/*
 * Keeps one queue per open channel: native code opens a channel and pushes values, and each fetch
 * drains what has gathered since the last one. One mutex guards the id counter and the queues.
 */
#include "access/channels.h"

namespace zarvo::access {

ChannelTable::Id ChannelTable::open() {
  std::lock_guard lock(mutex_);
  // After id 4294967295 the counter wraps to 0; the loop moves it to 1, or further while that id
  // is open.
  while (next_ == 0 || queues_.contains(next_)) {
    ++next_;  // skips 0 and ids still open after a wrap-around
  }
  const Id id = next_++;
  queues_.emplace(id, std::deque<nlohmann::json>{});
  return id;
}

bool ChannelTable::push(Id id, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  auto it = queues_.find(id);
  if (it == queues_.end()) {
    return false;
  }
  it->second.push_back(std::move(value));
  return true;
}

void ChannelTable::close(Id id) {
  std::lock_guard lock(mutex_);
  // Values not yet fetched are dropped; an unknown id is ignored.
  queues_.erase(id);
}

std::expected<nlohmann::json, AccessError> ChannelTable::fetch(Id id) {
  std::deque<nlohmann::json> taken;
  {
    std::lock_guard lock(mutex_);
    auto it = queues_.find(id);
    if (it == queues_.end()) {
      return std::unexpected(AccessError(AccessError::Kind::kNoChannel,
                                         "channel " + std::to_string(id) + " not found"));
    }
    // The swap empties the queue but leaves the channel open, and the array is built after the
    // lock is released.
    taken.swap(it->second);
  }
  nlohmann::json out = nlohmann::json::array();
  for (auto& value : taken) {
    out.push_back(std::move(value));
  }
  return out;
}

}  // namespace zarvo::access
