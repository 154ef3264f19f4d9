// tolvane-user: an avatar in a world of tolvane-worldsim, for a person at a prompt or a script.
// Its options, script language and exit statuses are described in docs/user-client.md.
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

const char kUsage[] =
    "usage: tolvane-user --port N [--host H] (--citizen N --password P | --tourist) --name NAME\n"
    "                    [--world W] [--at X,Y,Z] [--privilege N --privilege-password P]\n"
    "                    [--script FILE|-]\n"
    "       tolvane-user --help\n"
    "The options and the script language are described in docs/user-client.md.\n";

bool Number(const char *text, int *value) {
  char *end = nullptr;
  long v = strtol(text, &end, 10);
  if (!*text || *end || v < -2147483647L - 1 || v > 2147483647L) return false;
  *value = static_cast<int>(v);
  return true;
}

// Reads the command line into *o; false with *error saying what is wrong.
bool Options(int argc, char **argv, USER_OPTIONS *o, std::string *error) {
  bool citizen = false;
  for (int i = 1; i < argc; i++) {
    std::string flag = argv[i];
    if (flag == "--help") {
      o->Help = true;
      return true;
    }
    if (flag == "--tourist") {
      o->Tourist = true;
      continue;
    }
    if (i + 1 >= argc) {
      *error = flag + " needs a value";
      return false;
    }
    const char *value = argv[++i];
    bool ok = true;
    if (flag == "--port")
      ok = Number(value, &o->Port);
    else if (flag == "--host")
      o->Host = value;
    else if (flag == "--citizen")
      ok = citizen = Number(value, &o->Citizen);
    else if (flag == "--password")
      o->Password = value;
    else if (flag == "--name")
      o->Name = value;
    else if (flag == "--world")
      o->World = value;
    else if (flag == "--at")
      ok = sscanf(value, "%d,%d,%d", &o->X, &o->Y, &o->Z) == 3;
    else if (flag == "--privilege")
      ok = Number(value, &o->Privilege);
    else if (flag == "--privilege-password")
      o->PrivilegePassword = value;
    else if (flag == "--script")
      o->Script = value;
    else {
      *error = "unknown option " + flag;
      return false;
    }
    if (!ok) {
      // Only number options get here, so the value shown is never a password.
      *error = flag + ": cannot read \"" + value + "\"";
      return false;
    }
  }
  if (o->Port <= 0) *error = "--port is missing";
  else if (o->Name.empty()) *error = "--name is missing";
  else if (o->Tourist == citizen) *error = "give either --citizen or --tourist";
  return error->empty();
}

int RunScript(USER_CLIENT *client, std::istream &in) {
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    USER_RESULT result = UserActionRun(client, line);
    if (result == USER_RESULT_FAILED) return 1;
    if (result == USER_RESULT_QUIT) break;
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
    struct pollfd p[2] = {{0, POLLIN, 0}, {client->Link.Fd, POLLIN, 0}};
    if (poll(p, 2, 1000) < 0) continue;
    if (p[1].revents && !UserClientPump(client, 0)) {
      fprintf(stderr, "%s\n", UserLostText());
      return 1;
    }
    if (!p[0].revents) continue;
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) return 0;
    typed.append(buffer, static_cast<size_t>(n));
    size_t newline;
    while ((newline = typed.find('\n')) != std::string::npos) {
      std::string line = typed.substr(0, newline);
      typed.erase(0, newline + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      std::string action = line[0] == '/' ? line.substr(1) : "say " + line;
      if (UserActionRun(client, action) == USER_RESULT_QUIT) return 0;
      UserClientPump(client, 0);
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  USER_OPTIONS options;
  std::string error;
  if (!Options(argc, argv, &options, &error)) {
    fprintf(stderr, "tolvane-user: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.Help) {
    fputs(kUsage, stdout);
    return 0;
  }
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
  if (options.Script.empty())
    status = RunPrompt(&client);
  else
    status = RunScript(&client, options.Script == "-" ? std::cin : file);
  NetLinkClose(&client.Link);
  return status;
}
