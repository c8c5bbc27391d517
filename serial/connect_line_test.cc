// The [HOST:]PORT a door is told to connect to.
#include "serial/adapters.h"

#include <gtest/gtest.h>

// The rejected targets cover the limits: port 0 and 65536 lie just outside the range, "::1:23" has
// more than one colon without brackets, and "[::1]" has no port.
TEST(SplitHostPortTest, TakesAPortAloneAHostAndPortOrABracketedAddress) {
  struct Case {
    const char* target;
    bool ok;
    const char* host;
    const char* port;
  };
  for (const Case& c : {Case{"2323", true, "localhost", "2323"}, Case{"bbs.example:23", true, "bbs.example", "23"},
                        Case{"[::1]:65535", true, "::1", "65535"}, Case{"127.0.0.1:0", false, "", ""},
                        Case{"65536", false, "", ""}, Case{"::1:23", false, "", ""}, Case{":23", false, "", ""},
                        Case{"host:", false, "", ""}, Case{"[::1]", false, "", ""}, Case{"23x", false, "", ""},
                        Case{"", false, "", ""}}) {
    std::string host, port;
    ASSERT_EQ(SplitHostPort(c.target, &host, &port), c.ok) << c.target;
    // A rejected target may leave partial results, such as port "23" from ":23", so they are not
    // compared.
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host) << c.target;
    EXPECT_EQ(port, c.port) << c.target;
  }
}
