#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace zarvo::update::testing {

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

}  // namespace zarvo::update::testing
