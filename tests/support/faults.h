#pragma once

// What a broken network or a lying server does to a client, on loopback: connections cut, never
// answered or refused, and answers whose length lies or that never end.

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace zarvo::testing {

// A TCP relay on 127.0.0.1 in front of a loopback server, which breaks the connection on purpose:
// after `cut_after` bytes from the server have reached the client it resets both sides (RST, as a
// crashed peer or a broken network does). The TLS session runs end to end through it, so the
// client sees the server's real certificate.
class FaultRelay {
 public:
  FaultRelay(int upstream_port, std::size_t cut_after);
  ~FaultRelay();
  FaultRelay(const FaultRelay&) = delete;
  FaultRelay& operator=(const FaultRelay&) = delete;

  int port() const { return port_; }
  // Bytes of the server's answer that reached the client before the cut, over all connections.
  std::size_t relayed() const { return relayed_; }

 private:
  void serve();
  void relay(int client);

  int upstream_port_;
  std::size_t cut_after_;
  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<std::size_t> relayed_ = 0;
  std::thread thread_;
};

// A loopback port whose connections are accepted by the kernel and then never answered: nothing
// reads them and nothing is ever sent.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  int port() const { return port_; }
  // Takes the next connection off the queue and reads what the client sent, within `wait_ms`.
  // The number of bytes read; 0 when nothing came. The connection stays open.
  std::size_t accept_and_read(int wait_ms);

 private:
  int listener_ = -1;
  int accepted_ = -1;
  int port_ = 0;
};

// A loopback port that refuses connections: bound for the whole program, never listening.
int refused_port();

// Announces `announced` bytes of `content_type` and sends `body`, then ends the connection:
// shorter than announced, the answer breaks off; longer, the rest is past its announced end.
void respond_with_length(httplib::Response& res, std::string body, std::uint64_t announced,
                         const std::string& content_type);

// Streams `head`, then blocks of 'a' for as long as the client reads, adding what it sent to
// `sent` when given.
void respond_endless(httplib::Response& res, std::string head, const std::string& content_type,
                     std::atomic<std::size_t>* sent = nullptr);

}  // namespace zarvo::testing
