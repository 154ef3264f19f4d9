/*
 * world_fields.h - the one field list of each record that leaves the world model: the object and
 * the avatar.
 *
 * Every path that moves these records walks these lists: the wire protocol (key names), the SDKs'
 * attributes (numbers), the world server's state file (column names) and the universe file's
 * starting objects (keys). The same name serves the wire, the state file and the universe file. A
 * field added here reaches all of them; the order here is the order on the wire and in the state
 * file's columns. Constant data only; no code.
 */
#ifndef WORLDSIM_CORE_WORLD_FIELDS_H
#define WORLDSIM_CORE_WORLD_FIELDS_H

#include <string>

#include "worldsim/core/world.h"

enum WORLD_FIELD_KIND {
  WORLD_FIELD_INT = 0,  /* int member: a JSON integer, an SQL INTEGER, an int attribute */
  WORLD_FIELD_TEXT = 1, /* std::string member: a JSON text, an SQL TEXT, a string attribute */
  WORLD_FIELD_DATA = 2  /* std::string member of raw bytes: hex on the wire, an SQL BLOB, data */
};

/* What else a field is, beyond travelling on the wire and in the attributes. */
enum WORLD_FIELD_USE {
  WORLD_FIELD_NUMBERING = 1, /* the world gives it (the object's numbers): never empty in the
                                state file, set again from the world's answer to a build */
  WORLD_FIELD_STAMP = 2,     /* only the server sets it: not taken from a client's request */
  WORLD_FIELD_STARTING = 4,  /* a starting object of the universe file may give it */
  WORLD_FIELD_REQUIRED = 8   /* a starting object of the universe file must give it */
};

template <typename RECORD>
struct WORLD_FIELD {
  const char *Name;  /* key on the wire and in the universe file; column of the state file */
  int Attribute;     /* the SDK attribute it sets and is read from */
  WORLD_FIELD_KIND Kind;
  int RECORD::*Int;          /* WORLD_FIELD_INT */
  std::string RECORD::*Text; /* WORLD_FIELD_TEXT, WORLD_FIELD_DATA */
  unsigned Uses;             /* WORLD_FIELD_USE bits */
};

namespace world_fields {
template <typename R>
constexpr WORLD_FIELD<R> Int(const char *name, int attribute, int R::*member, unsigned uses) {
  return {name, attribute, WORLD_FIELD_INT, member, nullptr, uses};
}
template <typename R>
constexpr WORLD_FIELD<R> Text(const char *name, int attribute, std::string R::*member,
                              unsigned uses, WORLD_FIELD_KIND kind = WORLD_FIELD_TEXT) {
  return {name, attribute, kind, nullptr, member, uses};
}
constexpr unsigned kStarting = WORLD_FIELD_STARTING;
constexpr unsigned kNeeded = WORLD_FIELD_STARTING | WORLD_FIELD_REQUIRED;
}  // namespace world_fields

/* An object's cell is not a field: it follows from the position, and the wire gives it apart. */
inline constexpr WORLD_FIELD<WORLD_OBJECT> kWorldObjectFields[] = {
    world_fields::Int("id", VW_OBJECT_ID, &WORLD_OBJECT::Id, WORLD_FIELD_NUMBERING),
    world_fields::Int("number", VW_OBJECT_NUMBER, &WORLD_OBJECT::Number, WORLD_FIELD_NUMBERING),
    world_fields::Int("x", VW_OBJECT_X, &WORLD_OBJECT::X, world_fields::kStarting),
    world_fields::Int("y", VW_OBJECT_Y, &WORLD_OBJECT::Y, world_fields::kStarting),
    world_fields::Int("z", VW_OBJECT_Z, &WORLD_OBJECT::Z, world_fields::kStarting),
    world_fields::Int("yaw", VW_OBJECT_YAW, &WORLD_OBJECT::Yaw, world_fields::kStarting),
    world_fields::Int("tilt", VW_OBJECT_TILT, &WORLD_OBJECT::Tilt, world_fields::kStarting),
    world_fields::Int("roll", VW_OBJECT_ROLL, &WORLD_OBJECT::Roll, world_fields::kStarting),
    world_fields::Text("model", VW_OBJECT_MODEL, &WORLD_OBJECT::Model, world_fields::kNeeded),
    world_fields::Text("description", VW_OBJECT_DESCRIPTION, &WORLD_OBJECT::Description,
                       world_fields::kStarting),
    world_fields::Text("action", VW_OBJECT_ACTION, &WORLD_OBJECT::Action, world_fields::kStarting),
    world_fields::Int("owner", VW_OBJECT_OWNER, &WORLD_OBJECT::Owner, world_fields::kNeeded),
    world_fields::Int("timestamp", VW_OBJECT_BUILD_TIMESTAMP, &WORLD_OBJECT::Timestamp,
                      WORLD_FIELD_STAMP),
    world_fields::Int("type", VW_OBJECT_TYPE, &WORLD_OBJECT::Type, world_fields::kStarting),
    world_fields::Text("data", VW_OBJECT_DATA, &WORLD_OBJECT::Data, 0, WORLD_FIELD_DATA),
};

/* The avatar's fields as others see it; its kind, world and global flag stay in the model. */
inline constexpr WORLD_FIELD<WORLD_AVATAR> kWorldAvatarFields[] = {
    world_fields::Int("session", VW_AVATAR_SESSION, &WORLD_AVATAR::Session, 0),
    world_fields::Text("name", VW_AVATAR_NAME, &WORLD_AVATAR::Name, 0),
    world_fields::Int("x", VW_AVATAR_X, &WORLD_AVATAR::X, 0),
    world_fields::Int("y", VW_AVATAR_Y, &WORLD_AVATAR::Y, 0),
    world_fields::Int("z", VW_AVATAR_Z, &WORLD_AVATAR::Z, 0),
    world_fields::Int("yaw", VW_AVATAR_YAW, &WORLD_AVATAR::Yaw, 0),
    world_fields::Int("citizen", VW_AVATAR_CITIZEN, &WORLD_AVATAR::Citizen, 0),
    world_fields::Int("privilege", VW_AVATAR_PRIVILEGE, &WORLD_AVATAR::Privilege, 0),
};

#endif
