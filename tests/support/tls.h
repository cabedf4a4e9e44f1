#pragma once

// Certificates for the loopback servers: the build's demo certificate, which the demo and test
// builds of the client trust, and a test CA with its leaves made by the openssl tool per program.

#include <filesystem>
#include <string>

namespace zarvo::testing {

struct CertificateFiles {
  std::filesystem::path cert, key;
};

// The build's demo TLS folder: ca.pem and server.pem/server.key for 127.0.0.1.
const std::filesystem::path& demo_tls_dir();
CertificateFiles demo_certificate();

// Made with the openssl tool once per program, in a temporary folder.
struct TlsFiles {
  std::filesystem::path dir;
  std::string ca_pem;           // the test CA, as the extra trusted CA
  CertificateFiles server;      // by the CA, for IP 127.0.0.1 and localhost
  CertificateFiles other_host;  // by the CA, for elsewhere.test only
  CertificateFiles untrusted;   // self-signed, for IP 127.0.0.1 and localhost
};
const TlsFiles& tls_files();

// By the test CA for IP 127.0.0.1 and localhost, valid for one day in 2020 only; made on first use.
const CertificateFiles& expired_certificate();

}  // namespace zarvo::testing
