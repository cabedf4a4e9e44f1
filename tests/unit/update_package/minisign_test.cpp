#include "update/package/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>
#include <memory>
#include <optional>

#include "support/files.h"
#include "support/tools.h"

namespace zarvo::update {
namespace {

using namespace zarvo::testing;

// Line ends are dropped, and a last line without one still counts: "a\nb" and "a\nb\n" both give
// two lines. A carriage return would stay in its line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) {
    lines.push_back(text.substr(start));
  }
  return lines;
}

// The ending follows the last line too, so splitting and joining a text that ends in a newline
// gives it back unchanged.
std::string join_lines(const std::vector<std::string>& lines, std::string_view ending = "\n") {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += ending;
  }
  return text;
}

std::string decode(const std::string& base64) {
  // Four symbols yield at most three bytes, so a buffer as long as the input is always large
  // enough; the resize below trims it to the decoded length.
  std::string out(base64.size(), '\0');
  std::size_t length = 0;
  EXPECT_EQ(
      sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), base64.data(),
                        base64.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
      0);
  out.resize(length);
  return out;
}

// Changes one decoded byte of a base64 line of the signature file.
std::string edit_base64_line(const std::string& signature, std::size_t line, std::size_t offset,
                             const std::function<void(char&)>& edit) {
  // Neither index is checked: the line must exist and decode to more than offset bytes. Editing
  // the decoded bytes keeps the line valid base64, so a refusal comes from the content and not
  // from the decoding.
  auto lines = split_lines(signature);
  std::string raw = decode(lines[line]);
  edit(raw[offset]);
  lines[line] = base64_of(raw);
  return join_lines(lines);
}

void flip(char& byte) {
  byte = static_cast<char>(byte ^ 0x01);
}

// How the package reaches the verifier: whole, or piece by piece as a download delivers it.
enum class Feed { kWhole, kOnePiece, kByteByByte };

// Gives the one-call and the piecewise route the same result type, so that a test need not know
// which one ran.
std::expected<void, UpdateError> verify_fed(Feed feed, std::span<const std::byte> package,
                                            std::string_view signature,
                                            std::string_view public_key) {
  if (feed == Feed::kWhole) {
    return verify_package(package, signature, public_key);
  }
  // The signature and key go in before any package byte, yet an unreadable one shows up only in
  // the result of finish().
  PackageVerifier verifier(signature, public_key);
  if (feed == Feed::kOnePiece) {
    verifier.add(package);
  } else {
    for (std::size_t i = 0; i < package.size(); ++i) {
      verifier.add(package.subspan(i, 1));
    }
  }
  // finish() takes the whole package although its pieces were already added, so the two must be
  // the same bytes. Its success value is dropped, since verify_package has none to match it.
  auto comment = verifier.finish(package);
  if (!comment) {
    return std::unexpected(comment.error());
  }
  return {};
}

// The fixture is built once and shared by the tests under all three feeds, so a test must edit
// copies and leave the fixture as it is.
class Minisign : public ::testing::TestWithParam<Feed> {
 protected:
  struct Fixture {
    TempDir dir;
    SigningKey key;
    SigningKey other_key;
    std::string package = "MZ a package of some bytes\n";
    std::string prehashed;
    std::string legacy;
    // The same package signed with other_key, so the key is the one thing wrong with it.
    std::string by_other_key;
  };

  static void SetUpTestSuite() {
    fixture_ = std::make_unique<Fixture>();
    auto& f = *fixture_;
    f.key = make_signing_key(f.dir.path(), "release");
    f.other_key = make_signing_key(f.dir.path(), "other");
    const auto file = f.dir.path() / "package.exe";
    // The package must be on disk before the calls below, which sign the file and not the string.
    write_file(file, f.package);
    f.prehashed = sign_file(f.key, file, SignatureForm::kPrehashed);
    f.legacy = sign_file(f.key, file, SignatureForm::kLegacy);
    f.by_other_key = sign_file(f.other_key, file, SignatureForm::kPrehashed);
  }
  static void TearDownTestSuite() { fixture_.reset(); }

  std::expected<void, UpdateError> verify(const std::string& package,
                                          const std::string& signature_file) const {
    // Takes the signature file as plain text, which tests can edit, and wraps it in the base64
    // that the check expects. The call reaches the member below, which hides the free function of
    // the same name; the unqualified calls in the tests do too, and so follow the feed.
    return verify_package(bytes_of(package), base64_of(signature_file), fixture_->key.public_key);
  }
  // The check under test, fed as the parameter says.
  std::expected<void, UpdateError> verify_package(const std::vector<std::byte>& package,
                                                  std::string_view signature,
                                                  std::string_view public_key) const {
    return verify_fed(GetParam(), package, signature, public_key);
  }

  static inline std::unique_ptr<Fixture> fixture_;
};

TEST_P(Minisign, AcceptsBothSignatureForms) {
  const auto& f = *fixture_;
  // The first two bytes of the decoded second line name the algorithm. Without these checks, two
  // files of the same form would pass and leave the other form untested.
  ASSERT_EQ(decode(split_lines(f.prehashed)[1]).substr(0, 2), "ED");
  ASSERT_EQ(decode(split_lines(f.legacy)[1]).substr(0, 2), "Ed");
  for (const auto& signature : {f.prehashed, f.legacy}) {
    auto verified = verify(f.package, signature);
    EXPECT_TRUE(verified) << verified.error().message();
  }
}

TEST_P(Minisign, ReadsCarriageReturnsAndIgnoresLinesPastTheFourth) {
  const auto& f = *fixture_;
  // The appended text relies on the legacy file ending in a newline; otherwise it would lengthen
  // the fourth line instead of adding a fifth.
  for (const auto& signature :
       {join_lines(split_lines(f.prehashed), "\r\n"), f.legacy + "a fifth line\nand a sixth\n"}) {
    auto verified = verify(f.package, signature);
    EXPECT_TRUE(verified) << verified.error().message();
  }
}

TEST_P(Minisign, RefusesEachBrokenRuleWithItsText) {
  const auto& f = *fixture_;
  std::string changed_package = f.package;
  // Turns the 'p' of "package" into 'q', which keeps the length the same.
  flip(changed_package[5]);
  auto lines = split_lines(f.prehashed);
  // Works on a fresh copy for each call, so one case's edit never reaches the next.
  const auto with_line = [&](std::size_t index, std::string line) {
    auto copy = lines;
    copy[index] = std::move(line);
    return join_lines(copy);
  };

  const std::string kFailed = "The signature verification failed";
  const std::string kEncoding = "Invalid encoding in minisign data";
  // The signature line holds 2 algorithm bytes, 8 key number bytes and 64 signature bytes. Offset
  // 20 therefore hits the signature and not the key number, which would give the different-key
  // text, while offset 1 turns "ED" into "Ex". Cutting four symbols removes one whole base64
  // group, so the line still decodes, but to 71 bytes in place of 74.
  const struct {
    std::string_view name;
    std::string package;
    std::string signature;
    std::string error;
  } cases[] = {
      {"package changed, prehashed", changed_package, f.prehashed, kFailed},
      {"package changed, legacy", changed_package, f.legacy, kFailed},
      {"trusted comment edited", f.package, with_line(2, lines[2] + "x"), kFailed},
      {"signature byte flipped", f.package, edit_base64_line(f.prehashed, 1, 20, flip), kFailed},
      {"global signature byte flipped", f.package, edit_base64_line(f.prehashed, 3, 7, flip),
       kFailed},
      {"another key", f.package, f.by_other_key,
       "The signature was created with a different key than the one provided"},
      {"truncated to three lines", f.package, join_lines({lines[0], lines[1], lines[2]}),
       kEncoding},
      {"trusted-comment prefix missing", f.package,
       with_line(2, "comment: " + lines[2].substr(std::string("trusted comment: ").size())),
       kEncoding},
      {"signature line of the wrong length", f.package, with_line(1, lines[1].substr(4)),
       kEncoding},
      {"unknown algorithm", f.package,
       edit_base64_line(f.prehashed, 1, 1, [](char& b) { b = 'x'; }),
       "This signature algorithm is not supported by this implementation"},
  };
  for (const auto& c : cases) {
    auto verified = verify(c.package, c.signature);
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error().kind(), UpdateError::Kind::kSignature) << c.name;
    EXPECT_EQ(verified.error().message(), c.error) << c.name;
  }
}

TEST_P(Minisign, SignatureFieldMustBeBase64OfText) {
  const auto& f = *fixture_;
  auto not_base64 = verify_package(bytes_of(f.package), "not base64!", f.key.public_key);
  ASSERT_FALSE(not_base64);
  EXPECT_EQ(not_base64.error().message(), "Invalid symbol 32, offset 3.");

  // The byte 0xff never occurs in UTF-8, so this field passes the base64 step and fails as text,
  // with a kind of its own and a message that quotes the field.
  const std::string binary = base64_of("\xff\xfe\x00\x01");
  auto not_text = verify_package(bytes_of(f.package), binary, f.key.public_key);
  ASSERT_FALSE(not_text);
  EXPECT_EQ(not_text.error().kind(), UpdateError::Kind::kSignatureText);
  EXPECT_NE(not_text.error().message().find("`" + binary + "`"), std::string::npos);
  EXPECT_NE(not_text.error().message().find("signature"), std::string::npos);
}

TEST_P(Minisign, PublicKeyNeedsItsKeyLine) {
  const auto& f = *fixture_;
  // Keeps just the comment line of the key file. The package and signature are good, so the error
  // can come only from the key.
  const auto first_line = split_lines(decode(f.key.public_key))[0] + "\n";
  auto verified =
      verify_package(bytes_of(f.package), base64_of(f.prehashed), base64_of(first_line));
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error().message(), "Invalid encoding in minisign data");
}

INSTANTIATE_TEST_SUITE_P(Feeds, Minisign,
                         ::testing::Values(Feed::kWhole, Feed::kOnePiece, Feed::kByteByByte),
                         [](const ::testing::TestParamInfo<Feed>& info) {
                           // These names end the test names, as in
                           // Feeds/Minisign.AcceptsBothSignatureForms/Whole, and must be unique
                           // and free of spaces.
                           switch (info.param) {
                             case Feed::kWhole:
                               return "Whole";
                             case Feed::kOnePiece:
                               return "OnePiece";
                             case Feed::kByteByByte:
                               return "ByteByByte";
                           }
                           return "Unknown";
                         });

}  // namespace
}  // namespace zarvo::update
