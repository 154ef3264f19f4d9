// server_convert.cpp - the world model's records as protocol records and back.
#include "worldsim/server/server_internal.h"

// A client's object: the model numbers it, places it and stamps it; the owner counts only for a
// caretaker's request.
WORLD_OBJECT ServerObjectFromProto(const PROTO_OBJECT &p) {
  WORLD_OBJECT o = p;
  o.Timestamp = 0;
  return o;
}

PROTO_RECEIVED ServerReceivedToProto(const WORLD_EVENT &e) {
  PROTO_RECEIVED r;
  switch (e.Kind) {
    case WORLD_EVENT_CHAT: r.Kind = "chat"; break;
    case WORLD_EVENT_WHISPER: r.Kind = "whisper"; break;
    case WORLD_EVENT_CONSOLE: r.Kind = "console_message"; break;
    case WORLD_EVENT_URL: r.Kind = "url"; break;
    case WORLD_EVENT_NOISE: r.Kind = "noise"; break;
    case WORLD_EVENT_EJECT: r.Kind = "ejected"; break;
    default: r.Kind = "other"; break;
  }
  r.From = e.Session;
  r.Text = e.Kind == WORLD_EVENT_EJECT ? std::to_string(e.Message.Duration) : e.Message.Text;
  r.Target = e.Message.Target;
  ProtocolConsoleStyleCopy(e.Message, &r);
  return r;
}

