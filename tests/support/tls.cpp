/*
 * Makes certificates for loopback servers by running the openssl tool in a temporary folder. The
 * test CA comes first, because the leaves are signed with its key, and the finished paths sit in a
 * function-local static, so the tool runs on first use. The expired certificate is signed by the
 * same CA and brings it into being if nothing has asked for it yet. The demo certificate stands
 * apart: its paths come from a folder fixed at build time.
 */
#include "support/tls.h"

#include "support/files.h"
#include "support/tools.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

// The list is taken by value because it is rewritten here: with dir /tmp/x, "@ca.pem" becomes
// "/tmp/x/ca.pem", while "-days" passes unchanged. A nonzero exit throws through run_tool.
void openssl(const fs::path& dir, std::vector<std::string> args) {
  for (auto& a : args) {
    // Files are named relative to the folder.
    if (a.starts_with("@")) {
      a = (dir / a.substr(1)).string();
    }
  }
  args.insert(args.begin(), OPENSSL_TOOL);
  run_tool(args);
}

// -nodes leaves the private key unencrypted, so the tool does not stop to ask for a passphrase.
std::vector<std::string> ec_key() {
  return {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
}

// A braced list cannot be an operand of +, which is why the callers spell out std::vector for each
// literal part.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Needs ca.pem and ca.key in the folder already. The first run makes a key and a request, the
// second signs the request; the extensions are given to the signing run by file.
CertificateFiles make_leaf(const fs::path& dir, const std::string& name, const std::string& san) {
  write_file(
      dir / (name + ".ext"),
      "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" + san + "\n");
  openssl(dir, std::vector<std::string>{"req"} + ec_key() +
                   std::vector<std::string>{"-subj", "/CN=" + name, "-keyout", "@" + name + ".key",
                                            "-out", "@" + name + ".csr"});
  openssl(dir, {"x509", "-req", "-in", "@" + name + ".csr", "-CA", "@ca.pem", "-CAkey", "@ca.key",
                "-CAcreateserial", "-days", "2", "-extfile", "@" + name + ".ext", "-out",
                "@" + name + ".pem"});
  return {dir / (name + ".pem"), dir / (name + ".key")};
}

struct TlsDir {
  TempDir folder{"zarvo-tls"};
  TlsFiles files;
  TlsDir() {
    const fs::path& dir = folder.path();
    openssl(dir, std::vector<std::string>{"req", "-x509"} + ec_key() +
                     std::vector<std::string>{"-days", "2", "-subj", "/CN=zarvo-test-ca", "-keyout",
                                              "@ca.key", "-out", "@ca.pem", "-addext",
                                              "basicConstraints=critical,CA:TRUE", "-addext",
                                              "keyUsage=critical,keyCertSign,cRLSign"});
    files.dir = dir;
    files.ca_pem = read_file(dir / "ca.pem");
    // libcurl on Schannel and Wine's policy match a host against DNS names alone, so the
    // loopback leaves name localhost as well as the address.
    files.server = make_leaf(dir, "server", "IP:127.0.0.1,DNS:localhost");
    files.other_host = make_leaf(dir, "other", "DNS:elsewhere.test");
    // Names the same hosts as the server leaf but is signed with its own key, so the difference
    // between the two is the issuer, not the host.
    openssl(dir, std::vector<std::string>{"req", "-x509"} + ec_key() +
                     std::vector<std::string>{"-days", "2", "-subj", "/CN=127.0.0.1", "-keyout",
                                              "@untrusted.key", "-out", "@untrusted.pem", "-addext",
                                              "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    files.untrusted = {dir / "untrusted.pem", dir / "untrusted.key"};
  }
};

}  // namespace

const fs::path& demo_tls_dir() {
  static const fs::path dir = ZARVO_DEMO_TLS_DIR;
  return dir;
}

CertificateFiles demo_certificate() {
  return {demo_tls_dir() / "server.pem", demo_tls_dir() / "server.key"};
}

const TlsFiles& tls_files() {
  static const TlsDir dir;
  return dir.files;
}

const CertificateFiles& expired_certificate() {
  static const CertificateFiles files = [] {
    // `openssl ca` is the tool's way to give a certificate dates in the past.
    const fs::path ca = tls_files().dir;
    const fs::path dir = ca / "expired";
    fs::create_directories(dir);
    // The index and serial files must exist before `openssl ca` runs: it reads both and updates
    // them as it issues.
    write_file(dir / "index.txt", "");
    write_file(dir / "serial", "1000\n");
    // The paths are written out in full because the @ shorthand works on arguments, not on text
    // inside a file.
    write_file(dir / "ca.cnf",
               "[ca]\ndefault_ca=test\n[test]\ndatabase=" + (dir / "index.txt").string() +
                   "\nnew_certs_dir=" + dir.string() + "\nserial=" + (dir / "serial").string() +
                   "\ndefault_md=sha256\npolicy=any\nunique_subject=no\n"
                   "[any]\ncommonName=supplied\n");
    write_file(dir / "leaf.ext",
               "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
               "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    openssl(dir, std::vector<std::string>{"req"} + ec_key() +
                     std::vector<std::string>{"-subj", "/CN=127.0.0.1", "-keyout", "@leaf.key",
                                              "-out", "@leaf.csr"});
    // -batch answers the tool's questions. The CA's files lie one folder up, so they are passed as
    // full paths instead of with @.
    openssl(dir, {"ca", "-batch", "-notext", "-config", "@ca.cnf", "-cert",
                  (ca / "ca.pem").string(), "-keyfile", (ca / "ca.key").string(), "-in",
                  "@leaf.csr", "-out", "@leaf.pem", "-startdate", "20200101000000Z", "-enddate",
                  "20200102000000Z", "-extfile", "@leaf.ext"});
    return CertificateFiles{dir / "leaf.pem", dir / "leaf.key"};
  }();
  return files;
}

}  // namespace zarvo::testing
