/*
 * Plays the faulty side of a connection with plain loopback sockets and with httplib handlers that
 * misstate or never finish a body. FaultRelay does its work on one thread, which polls its sockets
 * together with a stop pipe, so the destructor can interrupt it at any wait. That thread must be
 * joined before the descriptors are closed. The response helpers only install a provider, which
 * httplib calls later while it sends the answer.
 */
#include "support/faults.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace zarvo::testing {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return addr;
}

// Listens on a free loopback port; returns the socket and writes the port.
int listen_on_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel choose a free port; getsockname below reads back which one.
  sockaddr_in addr = loopback(0);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// Closing with a zero linger time sends RST instead of an orderly end.
void reset(int fd) {
  const linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd);
}

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a vanished peer into an error; a SIGPIPE would end the whole test
    // program. send may take only part of the data, hence the loop.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FaultRelay::FaultRelay(int upstream_port, std::size_t cut_after)
    : upstream_port_(upstream_port), cut_after_(cut_after) {
  listener_ = listen_on_loopback(port_);
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  // Started last, because serve uses the listener and the pipe at once.
  thread_ = std::thread([this] { serve(); });
}

FaultRelay::~FaultRelay() {
  const char byte = 0;
  // Nobody reads this byte, so the pipe stays readable: it ends the loop in relay first and then
  // the one in serve.
  [[maybe_unused]] const auto n = ::write(stop_pipe_[1], &byte, 1);
  thread_.join();
  ::close(listener_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

void FaultRelay::serve() {
  for (;;) {
    std::array<pollfd, 2> fds{{{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0 || fds[1].revents != 0) {
      return;
    }
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) {
      relay(client);  // one connection at a time is all the tests need
    }
  }
}

void FaultRelay::relay(int client) {
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in addr = loopback(upstream_port_);
  if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // With no upstream the client sees a reset, the same as after a cut.
    reset(client);
    if (server >= 0) {
      ::close(server);
    }
    return;
  }
  std::array<char, 16 * 1024> buffer{};
  std::size_t sent_to_client = 0;
  for (;;) {
    // The stop pipe is polled here too, or an idle connection would keep the destructor waiting in
    // join.
    std::array<pollfd, 3> fds{
        {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0 || fds[2].revents != 0) {
      break;
    }
    if (fds[0].revents != 0) {
      const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
      // An orderly end (0) and an error both finish the relay, and both sides are then reset.
      if (n <= 0 || !send_all(server, buffer.data(), static_cast<std::size_t>(n))) {
        break;
      }
    }
    if (fds[1].revents != 0) {
      // Never reads more than may still be passed on, so the cut falls on the exact byte. With
      // cut_after 20000, a full first read of 16384 leaves room for 3616. With 0, recv is asked
      // for nothing and returns 0, so the cut comes before the first byte.
      const std::size_t room = cut_after_ - sent_to_client;
      const ssize_t n = ::recv(server, buffer.data(), std::min(buffer.size(), room), 0);
      if (n <= 0 || !send_all(client, buffer.data(), static_cast<std::size_t>(n))) {
        break;
      }
      sent_to_client += static_cast<std::size_t>(n);
      // sent_to_client starts at 0 for each connection, while relayed_ adds up over all of them;
      // it is atomic because the test reads it from another thread.
      relayed_ += static_cast<std::size_t>(n);
      if (sent_to_client >= cut_after_) {
        break;
      }
    }
  }
  reset(client);
  reset(server);
}

SilentListener::SilentListener() {
  listener_ = listen_on_loopback(port_);
}

SilentListener::~SilentListener() {
  if (accepted_ >= 0) {
    ::close(accepted_);
  }
  ::close(listener_);
}

std::size_t SilentListener::accept_and_read(int wait_ms) {
  pollfd pending{listener_, POLLIN, 0};
  if (::poll(&pending, 1, wait_ms) <= 0) {
    return 0;
  }
  accepted_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (accepted_ < 0) {
    return 0;
  }
  // A client may connect long before it sends anything; without this second poll recv could block
  // past the wait.
  pollfd readable{accepted_, POLLIN, 0};
  if (::poll(&readable, 1, wait_ms) <= 0) {
    return 0;
  }
  // One recv of at most 4096 bytes: the result shows that something came, not how much the client
  // sent in all.
  std::array<char, 4096> buffer{};
  const ssize_t n = ::recv(accepted_, buffer.data(), buffer.size(), 0);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

int refused_port() {
  // Kept open for the whole program, so the port stays ours and every connection is refused.
  static const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Set up on the first call, after fd, which it uses; later calls return the same port. If it
  // throws, the next call tries again.
  static const int port = [] {
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("cannot bind on loopback");
    }
    return static_cast<int>(ntohs(addr.sin_port));
  }();
  return port;
}

void respond_with_length(httplib::Response& res, std::string body, std::uint64_t announced,
                         const std::string& content_type) {
  res.set_content_provider(
      static_cast<std::size_t>(announced), content_type,
      [body = std::move(body)](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        // httplib calls again while fewer bytes than announced have gone out. With 100 announced
        // and a body of 40, the second call comes at offset 40, and false breaks the connection
        // off.
        if (offset > 0) {
          return false;
        }
        sink.write(body.data(), body.size());
        return true;
      });
}

void respond_endless(httplib::Response& res, std::string head, const std::string& content_type,
                     std::atomic<std::size_t>* sent) {
  res.set_chunked_content_provider(
      content_type, [head = std::move(head), sent](std::size_t offset, httplib::DataSink& sink) {
        // One block shared by all the answers, so an endless body costs no further memory here.
        static const std::string kBlock(64 * 1024, 'a');
        const std::string& next = offset == 0 ? head : kBlock;
        if (sent != nullptr) {
          *sent += next.size();
        }
        // False once the client is gone, which ends the stream; nothing here ever marks the body
        // as complete. The provider keeps the `sent` pointer, so the counter must outlive the
        // answer.
        return sink.write(next.data(), next.size());
      });
}

}  // namespace zarvo::testing
