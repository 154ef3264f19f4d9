// The status server's guards: the token's comparison, the token in a header or the address, the
// paths and methods it answers, and a header too large for its memory bound.
#include "status/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/bot_reset.h"

namespace {

TEST(StatusServerTest, TheTokenMatchesOnlyItself) {
  // The near misses differ in the last letter or the length. "abab" would pass a comparison that
  // starts the token again when it runs out, and an empty token must match nothing, not even an
  // empty text.
  const struct {
    const char *token, *given;
    bool match;
  } cases[] = {
      {"secret", "secret", true}, {"secret", "secreT", false}, {"secret", "secre", false},
      {"secret", "secrets", false}, {"secret", "", false}, {"", "", false},
      {"ab", "abab", false}, {"s", "s", true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(StatusTokenMatches(c.token, c.given, strlen(c.given)), c.match)
        << c.token << " / " << c.given;
}

// Runs the real server on the loopback address for each request test. Port 0 lets the system pick
// a free port, which Ask reads back through StatusServerPort, so parallel runs don't collide.
class StatusServerRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tolvane_test::BotStateReset();
    std::string error;
    ASSERT_TRUE(StatusServerListen("127.0.0.1", 0, &error)) << error;
    // The socket has to be listening before the server starts. "t0ken" is the token the requests
    // below must carry.
    ASSERT_TRUE(StatusServerStart({"demo", "test", "t0ken", nullptr}));
  }
  void TearDown() override {
    StatusServerStop();
    tolvane_test::BotStateReset();
  }

  // The status line of the answer to raw, or "" when the server closed without one.
  static std::string Ask(const std::string &raw) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(StatusServerPort()));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&where), sizeof where), 0);
    // send may take only part of the data, so the rest is sent in further rounds. MSG_NOSIGNAL
    // turns a write to a closed connection into an error; without it SIGPIPE would end the test
    // program.
    for (size_t sent = 0; sent < raw.size();) {
      const ssize_t n = send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;  // the server may close before the whole request is in
      sent += static_cast<size_t>(n);
    }
    // Closes only the sending side: the server sees the end of the request, and the answer can
    // still be read.
    shutdown(fd, SHUT_WR);
    std::string got;
    char part[4096];
    // Reading goes on until the server closes the connection or an error occurs, so a server that
    // kept it open would leave this loop waiting.
    ssize_t n;
    while ((n = recv(fd, part, sizeof part, 0)) > 0) got.append(part, static_cast<size_t>(n));
    close(fd);
    return got.substr(0, got.find("\r\n"));
  }
};

TEST_F(StatusServerRequestTest, AnswersOnlyTheFourPathsWithTheToken) {
  // A 503 from /healthz shows that the token was accepted and the path found, since a bad token
  // gives 401 and an unknown path 404. Paths with ".." are not resolved: /healthz/../metrics is a
  // 404, not the metrics. The last request carries a header of 1048576 bytes.
  const struct {
    std::string request;
    const char *status;
  } cases[] = {
      {"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 401 Unauthorized"},
      {"GET /healthz?token=wrong HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 401 Unauthorized"},
      {"GET /healthz HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer t0ken\r\n\r\n",
       "HTTP/1.1 503 Service Unavailable"},
      {"GET /healthz?token=t0ken HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 503 Service Unavailable"},
      {"GET /../tolvane.xml?token=t0ken HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {"GET /healthz/../metrics?token=t0ken HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 404 Not Found"},
      {"DELETE /?token=t0ken HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"GET /?token=t0ken HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(1 << 20, 'a') +
           "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  // The message is cut to 60 characters to keep the huge header out of a failure report.
  for (const auto &c : cases)
    EXPECT_EQ(Ask(c.request), c.status) << c.request.substr(0, 60);
}

}  // namespace
