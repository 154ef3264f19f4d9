// tolvane-user: an avatar in a world of tolvane-worldsim, for a person at a prompt or a script.
// Its options, script language and exit statuses are described in tolvane-user(1).
#include <getopt.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "vw_sdk.h"
#include "user/user_actions.h"
#include "user/user_client.h"

namespace {

// Turns the command line into options, starts the client and runs either a script or an
// interactive prompt. Options checks the arguments before anything is opened, and main opens a
// script file before connecting. RunScript and RunPrompt both hand lines to UserActionRun and then
// pump the connection, but a failed action ends a script while the prompt carries on. The exit
// status is 2 when the options, the script file or the start fail, 1 when a script action fails or
// the prompt finds the connection lost, and 0 otherwise.
const char kUsage[] =
    "usage: tolvane-user --port N [--host H] (--citizen N --password P | --tourist) --name NAME\n"
    "                    [--world W] [--at X,Y,Z] [--privilege N --privilege-password P]\n"
    "                    [--script FILE|-]\n"
    "       tolvane-user --help | --version\n"
    "The options and the script language are described in tolvane-user(1).\n";

// Accepts a whole decimal number that fits an int and leaves *value untouched otherwise. "12"
// gives 12, while "12a" fails because end stops at the "a".
bool Number(const char *text, int *value) {
  char *end = nullptr;
  long v = strtol(text, &end, 10);
  // The empty text needs its own test: strtol returns 0 for it with end at the terminator, which
  // would pass as a number. The lower bound is written as a subtraction because 2147483648 does
  // not fit a 32-bit long.
  if (!*text || *end || v < -2147483647L - 1 || v > 2147483647L) return false;
  *value = static_cast<int>(v);
  return true;
}

// Reads the command line into *o with getopt_long; false with *error saying what is wrong (empty
// when getopt has said it already).
bool Options(int argc, char **argv, USER_OPTIONS *o, std::string *error) {
  // Starting at 256 keeps these values clear of the character codes getopt_long returns for 'h',
  // 'V' and '?'.
  enum { PORT = 256, HOST, CITIZEN, PASSWORD, TOURIST, NAME, WORLD, AT, PRIVILEGE,
         PRIVILEGE_PASSWORD, SCRIPT };
  static const struct option kOptions[] = {
      {"port", required_argument, nullptr, PORT},
      {"host", required_argument, nullptr, HOST},
      {"citizen", required_argument, nullptr, CITIZEN},
      {"password", required_argument, nullptr, PASSWORD},
      {"tourist", no_argument, nullptr, TOURIST},
      {"name", required_argument, nullptr, NAME},
      {"world", required_argument, nullptr, WORLD},
      {"at", required_argument, nullptr, AT},
      {"privilege", required_argument, nullptr, PRIVILEGE},
      {"privilege-password", required_argument, nullptr, PRIVILEGE_PASSWORD},
      {"script", required_argument, nullptr, SCRIPT},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // Records that --citizen was given and readable, which the check against --tourist below needs.
  bool citizen = false;
  int option;
  while ((option = getopt_long(argc, argv, "hV", kOptions, nullptr)) != -1) {
    bool ok = true;
    switch (option) {
      // Help and version return at once, so they work without --port, --name or a login choice.
      case 'h': o->Help = true; return true;
      case 'V': o->Version = true; return true;
      case PORT: ok = Number(optarg, &o->Port); break;
      case HOST: o->Host = optarg; break;
      case CITIZEN: ok = citizen = Number(optarg, &o->Citizen); break;
      case PASSWORD: o->Password = optarg; break;
      case TOURIST: o->Tourist = true; break;
      case NAME: o->Name = optarg; break;
      case WORLD: o->World = optarg; break;
      case AT: ok = sscanf(optarg, "%d,%d,%d", &o->X, &o->Y, &o->Z) == 3; break;
      case PRIVILEGE: ok = Number(optarg, &o->Privilege); break;
      case PRIVILEGE_PASSWORD: o->PrivilegePassword = optarg; break;
      case SCRIPT: o->Script = optarg; break;
      default: return false;  // getopt has named the option
    }
    if (!ok) {
      // Only number options get here, so the value shown is never a password.
      *error = std::string(argv[optind - 1]) + ": cannot read \"" + optarg + "\"";
      return false;
    }
  }
  // The first problem found is the one reported.
  if (optind < argc) *error = std::string("unexpected argument ") + argv[optind];
  else if (o->Port <= 0) *error = "--port is missing";
  else if (o->Name.empty()) *error = "--name is missing";
  else if (o->Tourist == citizen) *error = "give either --citizen or --tourist";
  // Reaching this point with no text in *error is what counts as success, so a new check has to
  // set a message to take effect.
  return error->empty();
}

int RunScript(USER_CLIENT *client, std::istream &in) {
  std::string line;
  while (std::getline(in, line)) {
    // A script saved with CRLF line ends would otherwise pass a stray carriage return to the
    // action.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    USER_RESULT result = UserActionRun(client, line);
    if (result == USER_RESULT_FAILED) return 1;
    if (result == USER_RESULT_QUIT) break;
    // Shows what has already arrived before the next action runs, without waiting for more.
    UserClientPump(client, 0);
  }
  return 0;
}

// The prompt: typed lines are chat, "/" lines actions; what arrives is shown meanwhile.
int RunPrompt(USER_CLIENT *client) {
  std::string typed;
  char buffer[4096];
  printf("> type to chat; /ACTION to act (/quit to leave)\n");
  fflush(stdout);
  for (;;) {
    // Standard input and the link are watched together, so events appear while the person is still
    // typing.
    struct pollfd p[2] = {{0, POLLIN, 0}, {client->Link.Fd, POLLIN, 0}};
    // An interrupted poll is simply tried again. A timeout returns 0 with both revents clear, and
    // the loop comes round.
    if (poll(p, 2, 1000) < 0) continue;
    // Any returned flag counts, not just POLLIN, so a hang-up or error on the link also reaches
    // the pump and is noticed.
    if (p[1].revents && !UserClientPump(client, 0)) {
      fprintf(stderr, "%s\n", UserLostText());
      return 1;
    }
    if (!p[0].revents) continue;
    ssize_t n = read(0, buffer, sizeof buffer);
    // End of input, or a failed read, leaves the prompt with status 0.
    if (n <= 0) return 0;
    // A read can end in the middle of a line or hold several. "hel" followed by "lo\n/quit\n"
    // gives the line "hello", run as "say hello", and then the action "quit".
    typed.append(buffer, static_cast<size_t>(n));
    size_t newline;
    while ((newline = typed.find('\n')) != std::string::npos) {
      std::string line = typed.substr(0, newline);
      typed.erase(0, newline + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      std::string action = line[0] == '/' ? line.substr(1) : "say " + line;
      // Other results are ignored here, so a mistyped action does not end the session.
      if (UserActionRun(client, action) == USER_RESULT_QUIT) return 0;
      // The action may have left messages queued in the link. They are no longer in the socket, so
      // poll would not wake for them.
      UserClientPump(client, 0);
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  USER_OPTIONS options;
  std::string error;
  if (!Options(argc, argv, &options, &error)) {
    if (!error.empty()) fprintf(stderr, "tolvane-user: %s\n", error.c_str());
    fputs(kUsage, stderr);
    return 2;
  }
  if (options.Help) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (options.Version) {
    printf("tolvane-user (Tolvane Terrain Manager) %s\n", TOLVANE_VERSION);
    return 0;
  }
  // Declared out here because RunScript reads from it after the client has started.
  std::ifstream file;
  if (!options.Script.empty() && options.Script != "-") {
    file.open(options.Script);
    if (!file) {
      fprintf(stderr, "tolvane-user: cannot read %s\n", options.Script.c_str());
      return 2;
    }
  }
  USER_CLIENT client;
  if (UserClientStart(&client, options) != VW_RC_SUCCESS) return 2;
  int status;
  // An empty script name selects the prompt, and "-" reads the script from standard input.
  if (options.Script.empty())
    status = RunPrompt(&client);
  else
    status = RunScript(&client, options.Script == "-" ? std::cin : file);
  NetLinkClose(&client.Link);
  return status;
}
