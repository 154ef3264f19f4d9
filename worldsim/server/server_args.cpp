// server_args.cpp - the command line of tolvane-worldsim.
#include <getopt.h>

#include <cstring>

#include "worldsim/server/server.h"

namespace {

// Turns the command line into SERVER_OPTIONS and holds the usage text. ServerArgsParse lets
// getopt_long split the flags, gathers the values in a local copy and writes *options only when
// everything is valid, so the caller's options stay untouched on an error, --help or --version.
// Number checks the digits and range of numeric values, and FlagName turns an option code back
// into its spelling for messages. getopt keeps its state in globals, so two parses must not run at
// once.
bool Number(const char *text, unsigned long long high, unsigned long long *out) {
  if (text == nullptr || *text == '\0' || std::strlen(text) > 20) return false;
  unsigned long long value = 0;
  for (const char *p = text; *p != '\0'; p++) {
    if (*p < '0' || *p > '9') return false;
    unsigned digit = static_cast<unsigned>(*p - '0');
    // Tested before multiplying, so value can neither pass high nor wrap. With high 65535 and
    // value 6553, digit 5 gives a bound of 6553 and passes, digit 6 gives 6552 and fails. high
    // must be at least 9, or the subtraction itself would wrap.
    if (value > (high - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *out = value;
  return true;
}

// "--NAME" of the option of that value.
std::string FlagName(const struct option *options, int value) {
  for (int i = 0; options[i].name != nullptr; i++)
    if (options[i].val == value) return std::string("--") + options[i].name;
  return "a flag";
}

}  // namespace

const char *ServerUsage() {
  // The default port is spelled out in this text, so it has to be changed together with
  // SERVER_DEFAULT_PORT.
  return "usage: tolvane-worldsim --universe FILE [--port N] [--state FILE.sqlite] [--fault SPEC]\n"
         "                        [--seed N] [--render FILE.png [--world NAME]] [--quiet]\n"
         "       tolvane-worldsim --help | --version\n"
         "  --universe FILE   citizens and worlds (see tolvane-worldsim(1))\n"
         "  --port N          TCP port on 127.0.0.1 (default 5670; 0 picks a free one)\n"
         "  --state FILE      keep objects and terrain in this SQLite file across restarts\n"
         "  --fault SPEC      e.g. drop-events=0.05,refuse=0.02,disconnect-every=30\n"
         "  --seed N          seed of the fault draws (default 1)\n"
         "  --render FILE     draw the terrain of a world as a PNG and exit\n"
         "  --world NAME      the world --render draws (default: the first)\n"
         "  --quiet           no connection log on standard error\n";
}

int ServerArgsParse(int argc, char **argv, SERVER_OPTIONS *options, std::string *error) {
  // Starting at 256 keeps these codes clear of the characters getopt_long also returns, such as
  // 'h', 'V', ':' and '?'.
  enum { UNIVERSE = 256, PORT, STATE, FAULT, SEED, RENDER, WORLD, QUIET };
  static const struct option kOptions[] = {
      {"universe", required_argument, nullptr, UNIVERSE},
      {"port", required_argument, nullptr, PORT},
      {"state", required_argument, nullptr, STATE},
      {"fault", required_argument, nullptr, FAULT},
      {"seed", required_argument, nullptr, SEED},
      {"render", required_argument, nullptr, RENDER},
      {"world", required_argument, nullptr, WORLD},
      {"quiet", no_argument, nullptr, QUIET},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  SERVER_OPTIONS parsed;
  // Parsed more than once by the tests; getopt's own messages would repeat what *error says.
  optind = 0;
  opterr = 0;
  int option;
  // The leading ':' makes getopt_long report a missing value as ':' rather than '?', so it gets
  // its own message instead of the one for an unknown flag.
  while ((option = getopt_long(argc, argv, ":hV", kOptions, nullptr)) != -1) {
    unsigned long long number = 0;
    // A text flag given an empty value is as good as none; a number flag without one is a bad
    // number.
    const bool text = option == UNIVERSE || option == STATE || option == FAULT ||
                      option == RENDER || option == WORLD;
    // Text flags require a value, so optarg is not null here. "--state=" becomes a missing value,
    // with optopt set so that FlagName can name the flag.
    if (text && *optarg == '\0') {
      optopt = option;
      option = ':';
    }
    // A bare "--port" goes on to its own case with a null value, which Number refuses, so it gives
    // the same message as "--port abc".
    if (option == ':' && (optopt == PORT || optopt == SEED)) {
      option = optopt;
      optarg = nullptr;
    }
    switch (option) {
      // Returns at once, so later flags are not looked at and --universe is not required; an error
      // in an earlier flag still comes first.
      case 'h': return SERVER_ARGS_HELP;
      case 'V': return SERVER_ARGS_VERSION;
      case UNIVERSE: parsed.Universe = optarg; break;
      case STATE: parsed.State = optarg; break;
      case FAULT: parsed.Fault = optarg; break;
      case RENDER: parsed.Render = optarg; break;
      case WORLD: parsed.World = optarg; break;
      case QUIET: parsed.Quiet = true; break;
      case PORT:
        if (!Number(optarg, 65535, &number)) {
          *error = "--port needs a port number from 0 to 65535";
          return SERVER_ARGS_BAD;
        }
        parsed.Port = static_cast<int>(number);
        break;
      case SEED:
        if (!Number(optarg, ~0ULL, &number)) {
          *error = "--seed needs a whole number";
          return SERVER_ARGS_BAD;
        }
        parsed.Seed = number;
        break;
      case ':':
        *error = FlagName(kOptions, optopt) + " needs a value";
        return SERVER_ARGS_BAD;
      default:
        *error = std::string("unknown flag \"") + argv[optind - 1] + "\"";
        return SERVER_ARGS_BAD;
    }
  }
  // Words that belong to no flag are left over after the loop; the first one is reported like an
  // unknown flag.
  if (optind < argc) {
    *error = std::string("unknown flag \"") + argv[optind] + "\"";
    return SERVER_ARGS_BAD;
  }
  if (parsed.Universe.empty()) {
    *error = "--universe FILE is required";
    return SERVER_ARGS_BAD;
  }
  if (!parsed.World.empty() && parsed.Render.empty()) {
    *error = "--world is only for --render";
    return SERVER_ARGS_BAD;
  }
  *options = parsed;
  return SERVER_ARGS_OK;
}
