// user_client.cpp - the avatar's connection: log in, enter, requests, and showing what arrives.
#include "user/user_client.h"

#include <cstdio>

#include "vw_sdk.h"
#include "reason/sdk_reason.h"

namespace {

// Opens the avatar's link, sends requests over it and prints what the world server sends back.
// UserClientStart connects, logs in and enters, in that order; the two requests go through
// UserClientCall, which waits for the verdict and passes events arriving meanwhile to Show.
// UserClientPump feeds the same Show when no request is waiting. Show prints a line for each event
// kind it knows and also updates the client's World, labelled Objects and Console, so these can
// change during a call as well as during a pump.
constexpr int kCallTimeoutMs = 10000;

void ObjectShow(const char *what, const PROTO_MESSAGE &m) {
  const PROTO_OBJECT &o = m.Object;
  printf("%s %d by session %d: %s at %d,%d,%d cell %d,%d \"%s\" \"%s\"\n", what, o.Id, m.Session,
         o.Model.c_str(), o.X, o.Y, o.Z, o.CellX, o.CellZ, o.Description.c_str(), o.Action.c_str());
}

void AvatarShow(const char *what, const PROTO_AVATAR &a) {
  printf("%s %d %s at %d,%d,%d citizen %d privilege %d\n", what, a.Session, a.Name.c_str(), a.X,
         a.Y, a.Z, a.Citizen, a.Privilege);
}

// Keeps a labelled object as the world last showed it (the bot may have moved or changed it).
void ObjectTrack(USER_CLIENT *client, const PROTO_OBJECT &o) {
  // The map is keyed by label, not by object number, so the whole map is walked and two labels on
  // one object are both refreshed.
  for (auto &entry : client->Objects)
    if (entry.second.Id == o.Id) entry.second = o;
}

void Show(USER_CLIENT *client, const PROTO_MESSAGE &m) {
  // Replies are not shown here; their verdicts go back to the caller through UserClientCall.
  if (m.Kind != PROTO_KIND_EVENT) return;
  switch (m.Op) {
    case PROTO_EV_AVATAR_ADD: AvatarShow("avatar add", m.Avatar); break;
    case PROTO_EV_AVATAR_CHANGE: AvatarShow("avatar change", m.Avatar); break;
    case PROTO_EV_AVATAR_DELETE: AvatarShow("avatar delete", m.Avatar); break;
    case PROTO_EV_CHAT:
      printf("%s %s: %s\n", m.Whisper ? "whisper" : "chat", m.Name.c_str(), m.Message.c_str());
      break;
    case PROTO_EV_OBJECT_ADD:
      // A changed object arrives as a delete followed by an add with the same Id. The delete
      // leaves the label in place, so this add can find it and store the new position and texts.
      ObjectTrack(client, m.Object);
      ObjectShow("object add", m);
      break;
    case PROTO_EV_OBJECT_DELETE: ObjectShow("object delete", m); break;
    case PROTO_EV_OBJECT_CLICK: ObjectShow("object click", m); break;
    case PROTO_EV_OBJECT_SELECT: ObjectShow("object select", m); break;
    case PROTO_EV_CELL_BEGIN: printf("cell begin %d,%d\n", m.CellX, m.CellZ); break;
    case PROTO_EV_CELL_OBJECT: ObjectShow("cell object", m); break;
    case PROTO_EV_CELL_END: printf("cell end %d,%d\n", m.CellX, m.CellZ); break;
    case PROTO_EV_WORLD_ATTRIBUTES:
      // The server's name for the world is kept, since the option may have been empty and left the
      // choice to the server.
      client->World = m.World;
      printf("world %s size %d%s\n", m.World.c_str(), m.Size, m.Caretaker ? " caretaker" : "");
      break;
    case PROTO_EV_CONSOLE_MESSAGE:
      client->Console.push_back(m.Message);
      printf("console: %s\n", m.Message.c_str());
      break;
    case PROTO_EV_URL: printf("url %s (%s)\n", m.Url.c_str(), m.Target.c_str()); break;
    case PROTO_EV_NOISE: printf("noise %s\n", m.Sound.c_str()); break;
    case PROTO_EV_EJECTED: printf("ejected for %d seconds\n", m.Duration); break;
    default: break;
  }
  // Output to a pipe or file is block buffered, so without the flush a program reading it would
  // see events late.
  fflush(stdout);
}

}  // namespace

PROTO_MESSAGE UserRequest(PROTO_OP op) {
  PROTO_MESSAGE m;
  m.Kind = PROTO_KIND_REQUEST;
  m.Op = op;
  return m;
}

// With no server text the result ends at the bracket, as in "reason 12 (not allowed)"; otherwise a
// colon and the text follow.
std::string UserReasonText(int rc, const std::string &serverText) {
  std::string text = "reason " + std::to_string(rc) + " (" + SdkReasonText(rc) + ")";
  return serverText.empty() ? text : text + ": " + serverText;
}

const char *UserLostText(void) { return "the connection to the world server was lost"; }

// A transport failure takes precedence over the server's verdict: reply->Rc is returned only when
// both the send and the wait succeeded. The reply is cleared first, so a caller reusing one record
// cannot read the previous answer's text after a failed send.
int UserClientCall(USER_CLIENT *client, PROTO_MESSAGE *request, PROTO_MESSAGE *reply) {
  *reply = PROTO_MESSAGE();
  int rc = NetLinkSend(&client->Link, request);
  if (rc == VW_RC_SUCCESS) {
    rc = NetLinkAwait(&client->Link, request->Id, kCallTimeoutMs, reply,
                      [client](PROTO_MESSAGE &m) { Show(client, m); });
  }
  // Other failures leave Lost alone, and callers then print the reason code instead of the
  // lost-connection text.
  if (rc == VW_RC_NOT_CONNECTED) client->Lost = true;
  return rc != VW_RC_SUCCESS ? rc : reply->Rc;
}

bool UserClientPump(USER_CLIENT *client, int timeoutMs) {
  // Lines a request's wait left behind its verdict come first, without waiting for more.
  PROTO_MESSAGE m;
  bool shown = false;
  // The loop's step sets shown, so it turns true only if at least one message was waiting.
  for (; NetLinkNext(&client->Link, &m); shown = true) Show(client, m);
  // With timeoutMs 500, the fill may wait 500 ms if nothing was queued, but 0 ms if a line has
  // just been shown.
  bool open = NetLinkFill(&client->Link, shown ? 0 : timeoutMs);
  while (NetLinkNext(&client->Link, &m)) Show(client, m);
  // Loss is recorded after the second drain, so messages that came in before the connection closed
  // are still printed.
  if (!open) client->Lost = true;
  return open;
}

int UserClientStart(USER_CLIENT *client, const USER_OPTIONS &options) {
  int rc = NetLinkOpen(&client->Link, options.Host.c_str(), options.Port, 2000);
  if (rc != VW_RC_SUCCESS) {
    fprintf(stderr, "cannot connect to %s:%d\n", options.Host.c_str(), options.Port);
    return rc;
  }
  PROTO_MESSAGE login = UserRequest(PROTO_OP_LOGIN);
  // A tourist logs in with citizen number 0, and a password given on the command line is not sent.
  login.Citizen = options.Tourist ? 0 : options.Citizen;
  login.Password = options.Tourist ? "" : options.Password;
  login.Name = options.Name;
  login.Application = "tolvane-user";
  login.Privilege = options.Privilege;
  login.PrivilegePassword = options.PrivilegePassword;
  PROTO_MESSAGE reply;
  rc = UserClientCall(client, &login, &reply);
  if (rc != VW_RC_SUCCESS) {
    // The reply's text names the fault; the passwords are not repeated.
    fprintf(stderr, "login failed: %s\n",
            client->Lost ? UserLostText() : UserReasonText(rc, reply.Error).c_str());
    return rc;
  }
  // The number must be taken now, because the enter call below clears and refills the same reply.
  client->Session = reply.Session;
  PROTO_MESSAGE enter = UserRequest(PROTO_OP_ENTER);
  enter.World = options.World;
  enter.X = options.X;
  enter.Y = options.Y;
  enter.Z = options.Z;
  rc = UserClientCall(client, &enter, &reply);
  if (rc != VW_RC_SUCCESS) {
    fprintf(stderr, "enter failed: %s\n",
            client->Lost ? UserLostText() : UserReasonText(rc, reply.Error).c_str());
    return rc;
  }
  // Printed once both requests have succeeded. Events that arrived during the enter call have
  // already been shown, so their lines can come before this one.
  printf("session %d\n", client->Session);
  fflush(stdout);
  return VW_RC_SUCCESS;
}
