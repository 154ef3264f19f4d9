// The world server's command line: every flag read, and each bad one refused with the flag named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "worldsim/server/server.h"

namespace {

// Each test hands its flags to Parse, which puts a program name in front, builds an argv and
// returns the parser's verdict, while options and error are filled through the pointers. The words
// come in by value, so the insert and the writable pointers never touch the caller's list. The
// pointers are collected only after the insert, which can move the strings. No null pointer closes
// argv, so the parser has to stop at argc.
int Parse(std::vector<std::string> words, SERVER_OPTIONS *options, std::string *error) {
  words.insert(words.begin(), "tolvane-worldsim");
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(&w[0]);
  return ServerArgsParse(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(WorldsimServerArgsTest, EveryFlagIsRead) {
  SERVER_OPTIONS o;
  std::string error;
  // The seed is 2^64 - 1, the largest that fits 64 unsigned bits, and --world is accepted because
  // --render is there too.
  ASSERT_EQ(SERVER_ARGS_OK,
            Parse({"--universe", "u.json", "--port", "0", "--state", "s.sqlite", "--fault",
                   "refuse=0.5", "--seed", "18446744073709551615", "--render", "p.png", "--world",
                   "demo", "--quiet"},
                  &o, &error))
      << error;
  EXPECT_EQ("u.json", o.Universe);
  EXPECT_EQ(0, o.Port);
  EXPECT_EQ("s.sqlite", o.State);
  EXPECT_EQ("refuse=0.5", o.Fault);
  EXPECT_EQ(18446744073709551615ULL, o.Seed);
  EXPECT_EQ("p.png", o.Render);
  EXPECT_EQ("demo", o.World);
  EXPECT_TRUE(o.Quiet);

  // Only the required flag is given, so the other fields show their defaults.
  SERVER_OPTIONS defaults;
  ASSERT_EQ(SERVER_ARGS_OK, Parse({"--universe", "u.json"}, &defaults, &error));
  EXPECT_EQ(SERVER_DEFAULT_PORT, defaults.Port);
  EXPECT_EQ(1u, defaults.Seed);
  EXPECT_EQ(SERVER_ARGS_HELP, Parse({"--help"}, &defaults, &error));
}

TEST(WorldsimServerArgsTest, BadFlagsAreRefusedWithTheFlagNamed) {
  // The numeric cases sit just outside the range: 65536 is one above the highest port, and the
  // long seed is 2^64.
  struct CASE {
    std::vector<std::string> Words;
    const char *Error;
  } cases[] = {
      {{}, "--universe FILE is required"},
      {{"--universe"}, "--universe needs a value"},
      {{"--universe", ""}, "--universe needs a value"},
      {{"--universe", "u.json", "--port"}, "--port needs a port number"},
      {{"--universe", "u.json", "--port", "65536"}, "--port needs a port number"},
      {{"--universe", "u.json", "--port", "-1"}, "--port needs a port number"},
      {{"--universe", "u.json", "--port", "0x10"}, "--port needs a port number"},
      {{"--universe", "u.json", "--seed", "18446744073709551616"}, "--seed needs a whole number"},
      {{"--universe", "u.json", "--seed", "one"}, "--seed needs a whole number"},
      {{"--universe", "u.json", "--world", "demo"}, "--world is only for --render"},
      {{"--universe", "u.json", "--verbose"}, "unknown flag \"--verbose\""},
      {{"u.json"}, "unknown flag \"u.json\""},
  };
  for (const CASE &c : cases) {
    SERVER_OPTIONS o;
    o.Port = 77;
    std::string error;
    EXPECT_EQ(SERVER_ARGS_BAD, Parse(c.Words, &o, &error)) << c.Error;
    // A substring is enough, so the message may say more around it.
    EXPECT_NE(std::string::npos, error.find(c.Error)) << error;
    EXPECT_EQ(77, o.Port) << "refused flags change nothing";
  }
}

}  // namespace
