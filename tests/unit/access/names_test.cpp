/*
 * Checks the text decisions behind access control with tables of inputs and expected answers: how
 * a command name splits, whether a glob covers a text, and whether a page's URL counts as local or
 * remote. Each test walks its table and streams the failing input into the message, so a new case
 * is one more row. The origin tests first turn a shell's own origin into a rule and then classify
 * URLs against it.
 */
#include <gtest/gtest.h>

#include "access/command_name.h"
#include "access/glob.h"
#include "access/origin.h"

namespace zarvo::access {
namespace {

using Kind = CommandName::Kind;

// The prefix is matched exactly and only at the very start, so a capital letter or a leading space
// makes an application name, whose two fields stay empty. After the prefix the first bar ends the
// service and the second ends the command: "plugin:dialog|confirm|extra" gives "dialog" and
// "confirm", and "plugin:a||b" gives "a" with an empty command.
TEST(CommandNameTest, SplitsServiceAndCommand) {
  struct Case {
    const char* full;
    CommandName expected;
  };
  const Case cases[] = {
      {"plugin:opener|open_url", {Kind::kService, "opener", "open_url"}},
      {"plugin:dialog|confirm|extra", {Kind::kService, "dialog", "confirm"}},
      {"plugin:dialog", {Kind::kService, "dialog", ""}},
      {"plugin:|x", {Kind::kService, "", "x"}},
      {"plugin:a||b", {Kind::kService, "a", ""}},
      {"plugin:", {Kind::kService, "", ""}},
      {"hello", {Kind::kApplication, "", ""}},
      {"Plugin:opener|open_url", {Kind::kApplication, "", ""}},
      {" plugin:opener|open_url", {Kind::kApplication, "", ""}},
      {"", {Kind::kApplication, "", ""}},
  };
  for (const auto& c : cases) {
    // The kind takes part in the comparison, which is what tells "plugin:" from "hello": both have
    // an empty service and command.
    EXPECT_EQ(parse_command_name(c.full), c.expected) << c.full;
  }
}

// A pattern must cover the whole text. One star stops at a slash while two cross it, so "a*b"
// misses "a/b" but "a**b" takes "a/x/b". In brackets, a "]" placed first and a "-" placed last
// stand for themselves, and so does a "[" that is never closed.
TEST(GlobTest, MatchesWildcardsAndClasses) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "anything at all", true},
      {"ma*", "main", true},
      {"*in", "main", true},
      {"m*n", "mn", true},
      {"m*n", "mainx", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"[mn]ain", "nain", true},
      {"[mn]ain", "pain", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[^a-c]x", "ax", false},
      {"[]]", "]", true},
      {"[a-]", "-", true},
      {"[", "[", true},
      {"a[", "a[", true},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"a*b", "a/b", false},
      {"a**b", "a/x/b", true},
      {"a/**", "a/", true},
      {"**", "", true},
      {"https://*.example.com/*", "https://tv.example.com/live", true},
      {"https://*.example.com/*", "https://tv.example.com/live/now", false},
      {"https://*.example.com/**", "https://tv.example.com/live/now", true},
      {"https://*.example.com/**", "https://example.org/x.example.com/", false},
      {"https://**.example.com/**", "https://example.org/x.example.com/", true},
      // Many stars against a long miss must not blow up.
      {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

TEST(OriginTest, ClassifiesDocumentUrls) {
  const LocalOriginRule here = local_origin_rule("zarvo://localhost");
  // Spelled out by hand so that it can carry a second name, "media". That name is local over http
  // only, whereas the rule's own host is local over https as well.
  const LocalOriginRule hosted{"http", "zarvo.localhost", true, {"zarvo", "media"}};
  struct Case {
    const LocalOriginRule* rule;
    const char* url;
    Origin expected;
  };
  const Case cases[] = {
      {&here, "zarvo://localhost/index.html", Origin::kLocal},
      {&here, "zarvo://localhost", Origin::kLocal},
      {&here, "ZARVO://LocalHost/a/b", Origin::kLocal},
      {&here, "zarvo://localhost:8080/", Origin::kLocal},
      {&here, "zarvo://zarvo.localhost/", Origin::kLocal},
      {&here, "zarvo://other.localhost/", Origin::kRemote},
      {&here, "zarvo://localhost.evil.com/", Origin::kRemote},
      {&here, "zarvo://localhost@evil.com/", Origin::kRemote},
      {&here, "https://localhost/", Origin::kRemote},
      {&here, "http://localhost/", Origin::kRemote},
      {&here, "https://127.0.0.1:47443/", Origin::kRemote},
      {&here, "about:blank", Origin::kRemote},
      {&here, "", Origin::kRemote},
      {&here, "not a url", Origin::kRemote},
      {&hosted, "http://zarvo.localhost/index.html", Origin::kLocal},
      {&hosted, "https://zarvo.localhost/index.html", Origin::kLocal},
      {&hosted, "http://media.localhost/", Origin::kLocal},
      {&hosted, "https://media.localhost/", Origin::kRemote},
      {&hosted, "http://evil.localhost/", Origin::kRemote},
      {&hosted, "http://zarvo.localhost.evil.com/", Origin::kRemote},
      {&hosted, "ftp://zarvo.localhost/", Origin::kRemote},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_origin(c.url, *c.rule), c.expected) << c.url;
  }
}

// The rules made from both shells' local origins: the Linux custom scheme and the Windows
// loopback host name. The same URLs are local under exactly one of them, and under neither when
// the origin does not parse.
TEST(OriginTest, EachPlatformFormKnowsItsOwnLocalPages) {
  const LocalOriginRule linux_form = local_origin_rule("zarvo://localhost");
  const LocalOriginRule windows_form = local_origin_rule("http://zarvo.localhost");
  // An origin that does not parse still yields a rule, one that finds every row below remote, so a
  // bad origin grants nothing.
  const LocalOriginRule broken = local_origin_rule("not an origin");
  struct Case {
    const char* url;
    Origin on_linux;
    Origin on_windows;
  };
  const Case cases[] = {
      {"zarvo://localhost/index.html", Origin::kLocal, Origin::kRemote},
      {"http://zarvo.localhost/index.html", Origin::kRemote, Origin::kLocal},
      {"https://zarvo.localhost/index.html", Origin::kRemote, Origin::kLocal},
      {"HTTP://Zarvo.LocalHost/a/b", Origin::kRemote, Origin::kLocal},
      {"http://localhost/", Origin::kRemote, Origin::kRemote},
      {"http://other.localhost/", Origin::kRemote, Origin::kRemote},
      {"https://other.localhost/", Origin::kRemote, Origin::kRemote},
      {"http://zarvo.localhost.evil.com/", Origin::kRemote, Origin::kRemote},
      {"http://zarvo.localhost@evil.com/", Origin::kRemote, Origin::kRemote},
      {"ftp://zarvo.localhost/", Origin::kRemote, Origin::kRemote},
      {"https://127.0.0.1:47443/", Origin::kRemote, Origin::kRemote},
      {"about:blank", Origin::kRemote, Origin::kRemote},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_origin(c.url, linux_form), c.on_linux) << c.url;
    EXPECT_EQ(classify_origin(c.url, windows_form), c.on_windows) << c.url;
    EXPECT_EQ(classify_origin(c.url, broken), Origin::kRemote) << c.url;
  }
}

}  // namespace
}  // namespace zarvo::access
