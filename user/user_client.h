/*
 * user_client.h - the avatar client's connection and what it has seen.
 *
 * Owns one avatar's link to the world server (net_link.h, the protocol spoken directly: a person's
 * client moves, clicks and inspects, which the bot's SDK does not), the objects the script has
 * labelled, and the console messages not yet matched by an expectation. Everything the avatar
 * receives is printed on standard output as it arrives, one line each; what goes wrong is printed
 * on standard error. Results are vw_sdk.h reason codes.
 */
#ifndef USER_USER_CLIENT_H
#define USER_USER_CLIENT_H

#include <deque>
#include <map>
#include <string>

#include "sdk/net/net_link.h"
#include "worldsim/protocol/protocol.h"

struct USER_OPTIONS {
  std::string Host = "127.0.0.1";
  int Port = 0;
  bool Tourist = false;
  int Citizen = 0;
  std::string Password;
  std::string Name;
  std::string World;  /* empty: the universe's first world */
  int X = 0, Y = 0, Z = 0;
  int Privilege = 0;
  std::string PrivilegePassword;
  std::string Script; /* empty: the prompt; "-": standard input */
  bool Help = false;  /* --help: show the usage and do nothing else */
  bool Version = false;  /* --version: show the version and do nothing else */
};

struct USER_CLIENT {
  NET_LINK Link;
  int Session = 0;
  std::string World;                           /* as the world-attributes event named it */
  std::map<std::string, PROTO_OBJECT> Objects; /* labelled by the script's NAME */
  std::deque<std::string> Console;             /* console texts no expectation took yet */
  bool Lost = false;                           /* the connection went; it is not made again */
};

/* Connects, logs in and enters. Prints what failed (on standard error) and returns its code. */
int UserClientStart(USER_CLIENT *client, const USER_OPTIONS &options);

/* Sends a request and waits for its verdict, showing whatever else arrives meanwhile. */
int UserClientCall(USER_CLIENT *client, PROTO_MESSAGE *request, PROTO_MESSAGE *reply);

/* Reads and shows what arrives for up to timeoutMs. False once the connection is lost. */
bool UserClientPump(USER_CLIENT *client, int timeoutMs);

/* A request record of the given operation. */
PROTO_MESSAGE UserRequest(PROTO_OP op);

/* A refusal in words: "reason 12 (not allowed): " and the server's text when it sent one. */
std::string UserReasonText(int rc, const std::string &serverText);

/* What the client says once the connection is gone. */
const char *UserLostText(void);

#endif
