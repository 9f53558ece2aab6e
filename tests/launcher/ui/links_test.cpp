/*
 * Checks openURL against a table of addresses. An accepted address reaches the shell once, trimmed
 * of surrounding blanks and otherwise unchanged, and logs no warning. A refused address reaches
 * nothing and adds exactly one warning whose log text contains it. Blank input is neither opened
 * nor logged.
 */
#include "launcher/ui/links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/window_model_fixture.h"

namespace launcher::ui {
namespace {

TEST_F(WindowModelTest, OpenURLOnlyHandsWebAddressesToTheShell) {
  struct Case {
    std::string address;
    std::string opened;  // "" when refused
  };
  // Accepted forms include an uppercase scheme, a bracketed IPv6 host, a port with a query and
  // fragment, and an "xn--" host. Refused ones include user information, non-ASCII or
  // percent-encoded hosts, other schemes, empty hosts, a bad port and an unclosed bracket.
  const Case cases[] = {
      {"http://127.0.0.1/news", "http://127.0.0.1/news"},
      {"  https://localhost:8443/a?b=c#d \t", "https://localhost:8443/a?b=c#d"},
      {"HTTPS://[::1]/tienda", "HTTPS://[::1]/tienda"},
      {"https://xn--espaa-rta.example/tienda", "https://xn--espaa-rta.example/tienda"},
      // User information shows one host and opens another.
      {"http://user@localhost/", ""},
      {"http://good.example%2F@evil.example/", ""},
      {"https://:@localhost/", ""},
      // International names open in their "xn--" form only.
      {"https://españa.example/", ""},
      {"https://espa%C3%B1a.example/", ""},
      {"https://[fe80::1%25eth0]/", ""},
      {"file:///C:/Windows/system32/calc.exe", ""},
      {"C:\\Windows\\system32\\calc.exe", ""},
      {"\\\\server\\share\\x.exe", ""},
      {"javascript:alert(1)", ""},
      {"ftp://localhost/x", ""},
      {"http://", ""},
      {"http:///path", ""},
      {"http://local host/", ""},
      {"http:\\\\localhost\\x", ""},
      {"https://localhost:80x/", ""},
      {"https://[::1/", ""},
      {"mailto:someone@localhost", ""},
      {"news", ""},
  };
  for (const Case& c : cases) {
    // The shell list and the warning count are taken fresh for each case, so every expectation
    // measures only this address.
    shell.opened.clear();
    int before = warnings();
    openURL(model, c.address);
    if (c.opened.empty()) {
      EXPECT_TRUE(shell.opened.empty()) << c.address;
      EXPECT_EQ(warnings(), before + 1) << c.address;
      // The log line carries the refused text as given.
      EXPECT_NE(f.Log().find(c.address), std::string::npos) << c.address;
    } else {
      // Exactly one open, with the trimmed form, and nothing else.
      EXPECT_EQ(shell.opened, std::vector<std::string>{c.opened}) << c.address;
      EXPECT_EQ(warnings(), before) << c.address;
    }
  }
  // Blank text is no address at all: nothing opened, nothing logged.
  int before = warnings();
  openURL(model, " \t ");
  openURL(model, "");
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_EQ(warnings(), before);
}

}  // namespace
}  // namespace launcher::ui
