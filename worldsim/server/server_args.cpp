// server_args.cpp - the command line of tolvane-worldsim.
#include <cstring>

#include "worldsim/server/server.h"

namespace {

bool Number(const char *text, unsigned long long high, unsigned long long *out) {
  if (text == nullptr || *text == '\0' || std::strlen(text) > 20) return false;
  unsigned long long value = 0;
  for (const char *p = text; *p != '\0'; p++) {
    if (*p < '0' || *p > '9') return false;
    unsigned digit = static_cast<unsigned>(*p - '0');
    if (value > (high - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *out = value;
  return true;
}

}  // namespace

const char *ServerUsage() {
  return "usage: tolvane-worldsim --universe FILE [--port N] [--state FILE.sqlite] [--fault SPEC]\n"
         "                        [--seed N] [--render FILE.png [--world NAME]] [--quiet]\n"
         "  --universe FILE   citizens and worlds (docs/universe.md)\n"
         "  --port N          TCP port on 127.0.0.1 (default 5670; 0 picks a free one)\n"
         "  --state FILE      keep objects and terrain in this SQLite file across restarts\n"
         "  --fault SPEC      e.g. drop-events=0.05,refuse=0.02,disconnect-every=30\n"
         "  --seed N          seed of the fault draws (default 1)\n"
         "  --render FILE     draw the terrain of a world as a PNG and exit\n"
         "  --world NAME      the world --render draws (default: the first)\n"
         "  --quiet           no connection log on standard error\n";
}

int ServerArgsParse(int argc, char **argv, SERVER_OPTIONS *options, std::string *error) {
  SERVER_OPTIONS parsed;
  for (int i = 1; i < argc; i++) {
    std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") return SERVER_ARGS_HELP;
    if (flag == "--quiet") {
      parsed.Quiet = true;
      continue;
    }
    struct TEXT_FLAG {
      const char *Name;
      std::string *Value;
    } texts[] = {{"--universe", &parsed.Universe}, {"--state", &parsed.State},
                 {"--fault", &parsed.Fault},       {"--render", &parsed.Render},
                 {"--world", &parsed.World}};
    bool known = false;
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    for (const TEXT_FLAG &t : texts) {
      if (flag != t.Name) continue;
      if (value == nullptr || *value == '\0') {
        *error = flag + " needs a value";
        return SERVER_ARGS_BAD;
      }
      *t.Value = value;
      known = true;
    }
    unsigned long long number = 0;
    if (flag == "--port") {
      if (!Number(value, 65535, &number)) {
        *error = "--port needs a port number from 0 to 65535";
        return SERVER_ARGS_BAD;
      }
      parsed.Port = static_cast<int>(number);
      known = true;
    } else if (flag == "--seed") {
      if (!Number(value, ~0ULL, &number)) {
        *error = "--seed needs a whole number";
        return SERVER_ARGS_BAD;
      }
      parsed.Seed = number;
      known = true;
    }
    if (!known) {
      *error = "unknown flag \"" + flag + "\"";
      return SERVER_ARGS_BAD;
    }
    i++;  // the value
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
