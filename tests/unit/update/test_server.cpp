/*
 * Provides the local servers, certificates and dead port that the network tests use. The first
 * call to tls_files creates a temporary directory and has the openssl tool fill it with a CA and
 * three server certificates, which are shared by all later servers and removed at exit. A
 * TestServer picks its certificate at construction; routes are then added, start binds a port and
 * serves on a thread, and the destructor stops it.
 */
#include "test_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zarvo::update::testing {
namespace {

// Runs the tool inside dir, so the arguments can use bare file names. The tool's output is
// discarded, which is why the exception repeats the arguments.
void run(const std::filesystem::path& dir, const std::string& args) {
  const std::string cmd =
      "cd '" + dir.string() + "' && '" OPENSSL_TOOL "' " + args + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    throw std::runtime_error("openssl failed: " + args);
  }
}

void write(const std::filesystem::path& file, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next openssl call reads it.
  std::ofstream(file) << text;
}

std::string read(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The constructor's steps depend on each other: the CA must exist before a leaf can be signed, and
// files is filled only after every command has succeeded.
struct TlsDir {
  TlsFiles files;
  TlsDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "zarvo-tls-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so templ holds the real directory name only
    // after this call.
    if (mkdtemp(templ.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    const std::filesystem::path dir = templ;
    // The key is left unencrypted by -nodes, so nothing asks for a passphrase. The trailing space
    // separates these options from the text appended to them.
    const std::string ec_key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    run(dir, "req -x509 " + ec_key +
                 "-days 2 -subj /CN=zarvo-test-ca -keyout ca.key -out ca.pem "
                 "-addext basicConstraints=critical,CA:TRUE "
                 "-addext keyUsage=critical,keyCertSign,cRLSign");
    // Makes one certificate in three steps: extension file, key with signing request, then
    // signature by the CA. The san decides which host the certificate is valid for.
    const auto leaf = [&](const std::string& name, const std::string& san) {
      write(dir / (name + ".ext"),
            "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" + san + "\n");
      run(dir, "req " + ec_key + "-subj /CN=" + name + " -keyout " + name + ".key -out " + name +
                   ".csr");
      run(dir, "x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 " +
                   "-extfile " + name + ".ext -out " + name + ".pem");
    };
    leaf("server", "IP:127.0.0.1");
    leaf("other", "DNS:elsewhere.test");
    // Self-signed with the correct address, so only the missing link to the test CA can make a
    // client refuse it.
    run(dir, "req -x509 " + ec_key +
                 "-days 2 -subj /CN=127.0.0.1 -keyout untrusted.key -out untrusted.pem "
                 "-addext subjectAltName=IP:127.0.0.1");
    files = TlsFiles{dir,
                     read(dir / "ca.pem"),
                     dir / "server.pem",
                     dir / "server.key",
                     dir / "other.pem",
                     dir / "other.key",
                     dir / "untrusted.pem",
                     dir / "untrusted.key"};
  }
  ~TlsDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(files.dir, ec);
  }
};

}  // namespace

const TlsFiles& tls_files() {
  // Built on first use and only once, even with several threads calling, so tests that need no TLS
  // never run openssl.
  static const TlsDir dir;
  return dir.files;
}

TestServer::TestServer(Transport transport) : transport_(transport) {
  const TlsFiles& tls = tls_files();
  const auto ssl = [](const std::filesystem::path& cert, const std::filesystem::path& key) {
    return std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  };
  switch (transport) {
    case Transport::kHttps:
      server_ = ssl(tls.server_cert, tls.server_key);
      break;
    case Transport::kOtherHost:
      server_ = ssl(tls.other_host_cert, tls.other_host_key);
      break;
    case Transport::kUntrusted:
      server_ = ssl(tls.untrusted_cert, tls.untrusted_key);
      break;
    case Transport::kPlainHttp:
      server_ = std::make_unique<httplib::Server>();
      break;
  }
}

// Returns only once the server is running, so a request made right afterwards finds it. Routes
// belong before this call. The fatal assertion leaves only this function, not the calling test.
void TestServer::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  ASSERT_GT(port_, 0);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TestServer::~TestServer() {
  // Not joinable if start was never called or the bind failed. Otherwise stop must precede join,
  // because the thread stays in listen_after_bind until then.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

// Meaningful only after start, which sets the port.
std::string TestServer::url(const std::string& path) const {
  return std::string(transport_ == Transport::kPlainHttp ? "http" : "https") +
         "://127.0.0.1:" + std::to_string(port_) + path;
}

int refused_port() {
  // Bound and kept open for the whole test program but never listening, so the port stays ours
  // and every connection to it is refused.
  static const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Initialised after fd, which the lambda uses. The zeroed sin_port lets the system pick a free
  // port, and getsockname then reads back which one it was.
  static const int port = [] {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
  }();
  return port;
}

}  // namespace zarvo::update::testing
