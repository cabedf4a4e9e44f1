// Writes the seed corpus of every fuzz target: make_seeds OUT writes OUT/<target>/<n>. Everything
// here is made by code, including the zip archives and a signing key made for this run only.
#include <sodium.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../targets/minisign.h"

namespace fs = std::filesystem;
using zarvo::fuzz::base64;
using zarvo::fuzz::join_verify_input;

namespace {

// Being [[noreturn]], it lets callers go on after a failed check without a branch of their own.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "make_seeds: %s\n", what.c_str());
  std::exit(1);
}

// Numbers the seeds of each target separately from 0 in the order they are added, so inserting a
// seed in the middle renames those after it. A file of the same name is overwritten, but files
// left from a longer earlier run stay.
class Seeds {
 public:
  explicit Seeds(fs::path root) : root_(std::move(root)) {}
  void add(const std::string& target, std::string_view bytes) {
    const fs::path dir = root_ / target;
    fs::create_directories(dir);
    std::ofstream out(dir / std::to_string(counts_[target]++), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends up here, since it leaves the stream in a failed state.
    if (!out) {
      fail("cannot write " + dir.string());
    }
  }

 private:
  fs::path root_;
  std::map<std::string, int> counts_;
};

// --- minisign -----------------------------------------------------------------------------

struct Key {
  unsigned char id[8];
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
};

// Takes an explicit length because keys, digests and signatures may contain zero bytes.
std::string bytes(const unsigned char* p, std::size_t n) {
  return {reinterpret_cast<const char*>(p), n};
}

std::string public_key_text(const Key& key) {
  return "untrusted comment: minisign public key\n" +
         base64("Ed" + bytes(key.id, 8) + bytes(key.public_key, sizeof key.public_key)) + "\n";
}

// Builds the four lines of a minisign signature file. The prehashed form signs the 64-byte BLAKE2b
// digest and is tagged "ED"; the legacy form signs the package itself and is tagged "Ed". The
// public key carries "Ed" for both.
std::string signature_text(const Key& key, std::string_view package, bool prehashed,
                           std::string_view trusted_comment) {
  std::string message(package);
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest,
                       reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                       nullptr, 0);
    message = bytes(digest, sizeof digest);
  }
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), key.secret_key);
  // The second signature covers the first one and the trusted comment, so a change to either
  // breaks it. The tag and the key id are not part of it.
  const std::string global_message = bytes(sig, sizeof sig) + std::string(trusted_comment);
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr,
                       reinterpret_cast<const unsigned char*>(global_message.data()),
                       global_message.size(), key.secret_key);
  return "untrusted comment: signature from a key made for the fuzz seeds\n" +
         base64(std::string(prehashed ? "ED" : "Ed") + bytes(key.id, 8) + bytes(sig, sizeof sig)) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
         base64(bytes(global, sizeof global)) + "\n";
}

// The key is random, so these seeds differ from run to run. Each form gives a valid input wrapped
// in base64 ('b'), the same input raw ('r'), and broken variants, so that mutation starts from
// both accepted and rejected input.
void minisign_seeds(Seeds& seeds) {
  Key key;
  randombytes_buf(key.id, sizeof key.id);
  crypto_sign_keypair(key.public_key, key.secret_key);
  const std::string package = "MZ" + std::string(200, '\x90');
  const std::string pk = public_key_text(key);
  for (const bool prehashed : {true, false}) {
    const std::string sig = signature_text(key, package, prehashed, "timestamp:1 file:setup.exe");
    seeds.add("minisign", join_verify_input('b', base64(pk), base64(sig), package));
    seeds.add("minisign", join_verify_input('r', pk, sig, package));
    seeds.add("minisign", join_verify_input('r', pk, sig, package + "!"));  // changed package
    // Cuts the text off before its trusted comment, leaving two lines. rfind is needed because a
    // search from the front would stop inside "untrusted".
    seeds.add("minisign", join_verify_input('r', pk, sig.substr(0, sig.rfind("trusted")), package));
  }
  // Four lines with CRLF endings: the right number of lines for a signature, but no usable
  // content.
  seeds.add("minisign", join_verify_input('r', pk, "a\r\nb\r\nc\r\nd\r\n", package));
  seeds.add("minisign", join_verify_input('b', "not base64", "QQ==", package));

  // The piece-by-piece check: a cut byte, then the same layout; packages shorter and longer than
  // the hash's blocks.
  for (const std::string& streamed : {package, std::string(1000, 'z'), std::string()}) {
    for (const bool prehashed : {true, false}) {
      const std::string sig = signature_text(key, streamed, prehashed, "timestamp:1");
      for (const char cut : {'\0', '\x5a'}) {
        // The count-and-character constructor keeps a zero cut byte, which a C string would lose.
        // Three packages, two forms, two cut bytes and the package with or without an extra "!"
        // make 24 seeds.
        seeds.add("minisign_stream",
                  std::string(1, cut) + join_verify_input('r', pk, sig, streamed));
        seeds.add("minisign_stream",
                  std::string(1, cut) + join_verify_input('r', pk, sig, streamed + "!"));
      }
    }
  }
}

// --- zip archives -------------------------------------------------------------------------

struct ZipEntry {
  std::string name;
  std::string content;  // a name ending in "/" is a folder
  bool deflate = false;
};

// Builds the archive in a temporary file and returns its bytes; the file is removed once read.
std::string make_zip(const std::vector<ZipEntry>& entries) {
  char templ[] = "/tmp/zarvo-seed-zip-XXXXXX";
  const int fd = mkstemp(templ);
  if (fd < 0) {
    fail("mkstemp");
  }
  close(fd);
  int error = 0;
  // mkstemp has already created the file, empty. ZIP_TRUNCATE makes libzip ignore what is there
  // and start a new archive.
  zip_t* archive = zip_open(templ, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    fail("zip_open");
  }
  for (const auto& e : entries) {
    zip_int64_t index;
    if (e.name.ends_with('/')) {
      index = zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The final 0 leaves the buffer with the caller and libzip makes no copy. Contents are read
      // only in zip_close, so `entries` must stay alive and unchanged until then.
      zip_source_t* src = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
      index = zip_file_add(archive, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      if (index >= 0) {
        // Set explicitly because libzip's default may compress; a stored entry keeps its content
        // verbatim in the seed.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
      }
    }
    if (index < 0) {
      fail("zip entry " + e.name + ": " + zip_strerror(archive));
    }
  }
  if (zip_close(archive) != 0) {
    fail("zip_close");
  }
  std::ifstream in(templ, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  fs::remove(templ);
  return s.str();
}

// The archives vary in what they hold and how entries are named: one installer, several, none, a
// compressed one, then parent steps, dot segments, a leading slash, "x" as both a file and a
// folder, and names outside ASCII.
void prepare_seeds(Seeds& seeds) {
  const std::string exe = "MZ" + std::string(64, 'x');
  const std::vector<std::vector<ZipEntry>> archives = {
      {{"setup.exe", exe}},
      {{"readme.txt", "hello"}, {"ZARVO TV.msi", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"}},
      {{"bin/", ""}, {"bin/tool.exe", exe}, {"setup.exe", exe}},
      {{"readme.txt", "no installer"}},
      {{"setup.exe", exe, true}},
      {{"../outside.exe", exe}},
      {{"a/./b/../c.exe", exe}},
      {{"/abs.exe", exe}},
      {{"x", "file"}, {"x/y.exe", exe}},
      {{"한글/설치.exe", exe}},
  };
  for (const auto& entries : archives) {
    seeds.add("prepare", make_zip(entries));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fail("usage: make_seeds OUT");
  }
  // Has to come before minisign_seeds, which draws random bytes and makes a key pair. A result of
  // 1 only means the library was already initialised, hence the test for negative values.
  if (sodium_init() < 0) {
    fail("sodium_init");
  }
  Seeds seeds(argv[1]);

  // Seeds in these loops pass through const char*, so they end at the first zero byte; one that
  // contains a zero needs a std::string. Here a newline separates two versions, and
  // 18446744073709551615 is the largest unsigned 64-bit value.
  for (const char* s :
       {"1.14.0", "1.15.0-beta.1+7\n1.15.0-beta.1+07", "0.0.0\n0.0.0-0",
        "18446744073709551615.0.0\n1.0.0-x.7.z.92", "1.2.3-alpha.1.x-y\n1.2.3-alpha", "01.0.0",
        "1.0.0+build.01\n1.0.0+build.1"}) {
    seeds.add("version", s);
  }
  // The last literal is split because a hex escape takes every hex digit that follows: "\x9b31m"
  // would read 9b31 as a single value.
  for (const char* s :
       {"zarvo-release version:1.15.0 platform:windows-x86_64-nsis,windows-x86_64",
        "zarvo-release version:2.0.0-beta.1+7 platform:linux-x86_64",
        "zarvo-release version:1.15.0", "timestamp:1700000000\tfile:setup.exe\thashed",
        "https://h.test/\xc2\x9b"
        "31m\xe2\x80\xae"
        "exe\x1b[2J\\\xff"}) {
    seeds.add("release_claim", s);
  }
  // Includes a leap second, a leap day with a lower-case t, month 13 and a space as separator.
  for (const char* s :
       {"2025-03-01T12:00:00Z", "2025-03-01T12:00:00.123456789+09:00", "1990-12-31T23:59:60Z",
        "2024-02-29t00:00:00-00:30", "2025-13-01T00:00:00Z", "2025-03-01 12:00:00.5z"}) {
    seeds.add("rfc3339", s);
  }
  // "QR==" carries the same byte as "QQ==" but with non-zero leftover bits, and "QUJDRA" lacks its
  // padding, so both test how strict the decoder is.
  for (const char* s : {"", "QQ==", "QUI=", "QUJD", "####", "QR==", "QUJDRA"}) {
    seeds.add("base64", s);
  }
  seeds.add("base64", base64("untrusted comment: x\nRWQ=\n"));
  for (const char* s :
       {"https://updates.example.test/api/app/update/{{target}}/{{arch}}/{{current_version}}\n"
        "1.14.0",
        "https://127.0.0.1:8443/u/{{bundle_type}}?v={{current_version}}&t={{target}}\n1.0.0+7",
        "https://h.test/{{current_version}}#{{arch}}\n1.0.0-\x01\x7f\xc3\xa9",
        "http://[::1]/a b/\"{{x}}\"?q='<>'\n{{target}}"}) {
    seeds.add("endpoint", s);
  }
  for (
      const char* s : {
          R"({"version":"v1.15.0","url":"https://h.test/p.exe","signature":"c2ln"})",
          R"({"version":"1.15.0","notes":"n","pub_date":"2025-03-01T12:00:00+09:00",
               "platforms":{"windows-x86_64-nsis":{"url":"https://h.test/a","signature":"s"},
                            "windows-x86_64":{"url":"https://h.test/b","signature":"t"}}})",
          R"({"name":"1.15.0","version":"1.15.0"})",
          R"({"version":1,"notes":null,"pub_date":null,"platforms":null,"url":null})",
          R"({"version":"1.15.0","platforms":{"linux-x86_64":{"url":"relative","signature":"s"}}})",
          R"([{"version":"1.15.0"}])",
          R"({"version":"1.15.0","pub_date":"2025-13-01T00:00:00Z","url":"https://h.test/"})",
      }) {
    seeds.add("manifest", s);
  }
  // Mixes valid escapes with malformed ones: "%zz" has no hex digits, "%4" is cut short, and C0 AF
  // is not valid UTF-8.
  for (const char* s : {"/", "", "/index.html", "/guide", "/docs/", "/%ED%95%9C.css",
                        "/%ED%95%9C/%EA%B8%80.js", "/broken", "/%zz%4", "/%C0%AF%ff", "//x//"}) {
    seeds.add("local_content", s);
  }
  for (const char* s : {"PK\x03\x04rest", "PK\x05\x06", "PK00PK\x03\x04", "MZ",
                        "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "abc"}) {
    seeds.add("package_format", s);
  }
  // The raw strings keep backslashes for the JSON. In the header value, quote and brackets sit
  // inside a string, so counting brackets alone would end the object too early. The long run of
  // brackets exercises nesting depth.
  for (
      const char* s : {
          R"({"key":"k","cmd":"plugin:opener|open_url","args":{"url":"https://h.test/"},"options":{}})",
          R"({"key":"k","cmd":"plugin:__bridge|fetch_channel_data","args":{"id":7}})",
          R"({"key":"k","cmd":"hello","args":[1,2]})",
          R"({"key":"k","cmd":7})",
          R"({"cmd":"plugin:dialog|message"})",
          R"({"key":"k","cmd":"plugin:a|b|c","args":null,"options":{"headers":{"x":"\"]}"}}})",
          R"([[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]])",
          "zarvo://localhost/index.html",
          "https://zarvo.localhost/",
          "zarvo://ZARVO.localhost:8/",
      }) {
    seeds.add("bridge_message", s);
  }
  // Pattern first, then the text to match. The set includes unclosed classes and repeated "**",
  // where a matcher may have to backtrack.
  for (const char* s : {"https://*.example.com/**\nhttps://a.example.com/x/y", "main\nmain",
                        "*\na/b", "[a-z0-9_]?\\*\nq7*", "[!abc]x\nzx", "[^\n[^",
                        "a**b**c**d**e\naxxbxxcxxdxxe", "**/*.[jt]s\nsrc/x/y.ts"}) {
    seeds.add("glob", s);
  }
  minisign_seeds(seeds);
  prepare_seeds(seeds);
  return 0;
}
