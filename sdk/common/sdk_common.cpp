// The attribute store, the handler tables and event dispatch shared by both SDK implementations.
#include "sdk/common/sdk_common.h"

#include "worldsim/core/world_fields.h"

#include <cstdint>
#include <string>

namespace {

// Indexed directly by attribute number. The same number in the string array is a separate slot, so
// setting one leaves the other alone.
int mAttributeInts[VW_MAX_ATTRIBUTE];
std::string mAttributeStrings[VW_MAX_ATTRIBUTE];
VW_EVENT_HANDLER mEventHandlers[VW_MAX_EVENT];
VW_CALLBACK_HANDLER mCallbackHandlers[VW_MAX_CALLBACK];
// Returned for an invalid attribute. The caller gets a writable pointer, so the terminator is put
// back on each such return in case an earlier caller overwrote it.
char mEmpty[1];
bool mJournalOn = false;
std::vector<std::string> mJournal;

bool AttributeValid(int a) { return a >= 0 && a < VW_MAX_ATTRIBUTE; }

// These two setters check no range and leave the journal alone: they store what the world sent,
// while the journal records what the caller sets.
void IntSet(int a, int value) { mAttributeInts[a] = value; }
void StringSet(int a, const std::string &value) { mAttributeStrings[a] = value; }

// Sets the attribute of one field of a world record (world_fields.h).
template <typename R>
void FieldToAttribute(const WORLD_FIELD<R> &f, const R &record) {
  // f.Int and f.Text are pointers to members of the record, and Kind tells which of the two
  // applies.
  if (f.Kind == WORLD_FIELD_INT)
    IntSet(f.Attribute, record.*f.Int);
  else
    StringSet(f.Attribute, record.*f.Text);
}

void ObjectToAttributes(const WORLD_OBJECT &o) {
  for (const WORLD_FIELD<WORLD_OBJECT> &f : kWorldObjectFields) FieldToAttribute(f, o);
}

// Called only after the setters have checked their arguments, so a refused set leaves no entry.
void JournalAttribute(int a) {
  if (mJournalOn) mJournal.push_back(std::to_string(a));
}

}  // namespace

extern "C" {

int vw_int(VW_ATTRIBUTE a) { return AttributeValid(a) ? mAttributeInts[a] : 0; }

// Any nonzero integer reads as 1, so a slot set to 5 through vw_int_set gives 1 here.
int vw_bool(VW_ATTRIBUTE a) { return AttributeValid(a) && mAttributeInts[a] != 0 ? 1 : 0; }

// The pointer leads into the store itself, so it holds only until that attribute is set again or
// the store is reset; a caller that needs the text longer must copy it.
char *vw_string(VW_ATTRIBUTE a) {
  if (!AttributeValid(a)) {
    mEmpty[0] = 0;
    return mEmpty;
  }
  // std::string keeps a terminating NUL after its bytes, so this is a C string for the caller.
  return mAttributeStrings[a].data();
}

// Unlike vw_string this also tells the length, which excludes the terminator, so data with zero
// bytes inside can be read whole. A null length is allowed.
char *vw_data(VW_ATTRIBUTE a, unsigned int *length) {
  if (!AttributeValid(a)) {
    if (length) *length = 0;
    mEmpty[0] = 0;
    return mEmpty;
  }
  if (length) *length = static_cast<unsigned int>(mAttributeStrings[a].size());
  return mAttributeStrings[a].data();
}

int vw_int_set(VW_ATTRIBUTE a, int value) {
  if (!AttributeValid(a)) return VW_RC_INVALID_ARGUMENT;
  JournalAttribute(a);
  mAttributeInts[a] = value;
  return VW_RC_SUCCESS;
}

// Stored as 0 or 1 in the integer slot, and journaled once, by vw_int_set.
int vw_bool_set(VW_ATTRIBUTE a, int value) { return vw_int_set(a, value ? 1 : 0); }

int vw_string_set(VW_ATTRIBUTE a, const char *value) {
  if (!AttributeValid(a)) return VW_RC_INVALID_ARGUMENT;
  JournalAttribute(a);
  // A null value is stored as the empty string, because std::string cannot be assigned from a null
  // pointer.
  mAttributeStrings[a] = value ? value : "";
  return VW_RC_SUCCESS;
}

int vw_data_set(VW_ATTRIBUTE a, const char *data, unsigned int length) {
  if (!AttributeValid(a)) return VW_RC_INVALID_ARGUMENT;
  // Null data is accepted only with length 0. Otherwise the assign below would read length bytes
  // from the one-byte literal that stands in for it.
  if (!data && length) return VW_RC_INVALID_ARGUMENT;
  JournalAttribute(a);
  mAttributeStrings[a].assign(data ? data : "", length);
  return VW_RC_SUCCESS;
}

// A null handler uninstalls the event's handler, as dispatch treats null as none.
int vw_event_set(VW_EVENT_ATTRIBUTE event, VW_EVENT_HANDLER handler) {
  if (event < 0 || event >= VW_MAX_EVENT) return VW_RC_INVALID_ARGUMENT;
  mEventHandlers[event] = handler;
  return VW_RC_SUCCESS;
}

int vw_callback_set(VW_CALLBACK callback, VW_CALLBACK_HANDLER handler) {
  if (callback < 0 || callback >= VW_MAX_CALLBACK) return VW_RC_INVALID_ARGUMENT;
  mCallbackHandlers[callback] = handler;
  return VW_RC_SUCCESS;
}

}  // extern "C"

void SdkCommonReset(void) {
  for (int i = 0; i < VW_MAX_ATTRIBUTE; i++) {
    mAttributeInts[i] = 0;
    mAttributeStrings[i].clear();
  }
  for (auto &h : mEventHandlers) h = nullptr;
  for (auto &h : mCallbackHandlers) h = nullptr;
  mJournalOn = false;
  mJournal.clear();
}

// Starting again drops the entries of an earlier run, so a journal begins with the first call
// after this.
void SdkJournalStart(void) {
  mJournal.clear();
  mJournalOn = true;
}

void SdkJournalNote(const char *call) {
  if (mJournalOn) mJournal.push_back(call);
}

// A reference to the live list, not a copy: later notes show up in it, and a start or reset
// empties it.
const std::vector<std::string> &SdkJournal(void) { return mJournal; }

void SdkEventAttributesSet(const WORLD_EVENT &e) {
  switch (e.Kind) {
    case WORLD_EVENT_AVATAR_ADD:
    case WORLD_EVENT_AVATAR_CHANGE:
    case WORLD_EVENT_AVATAR_DELETE:
      for (const WORLD_FIELD<WORLD_AVATAR> &f : kWorldAvatarFields) FieldToAttribute(f, e.Avatar);
      break;
    case WORLD_EVENT_CELL_BEGIN:
    case WORLD_EVENT_CELL_END:
      IntSet(VW_CELL_X, e.CellX);
      IntSet(VW_CELL_Z, e.CellZ);
      break;
    case WORLD_EVENT_CELL_OBJECT:
    case WORLD_EVENT_OBJECT_ADD:
    case WORLD_EVENT_OBJECT_DELETE:
      IntSet(VW_CELL_X, e.CellX);
      IntSet(VW_CELL_Z, e.CellZ);
      // The session goes in after the object's own fields, so the acting session is what the
      // handler reads even if the field table should write the same slot.
      ObjectToAttributes(e.Object);
      IntSet(VW_OBJECT_SESSION, e.Session);
      break;
    case WORLD_EVENT_OBJECT_CLICK:
    case WORLD_EVENT_OBJECT_SELECT:
      IntSet(VW_CELL_X, e.CellX);
      IntSet(VW_CELL_Z, e.CellZ);
      ObjectToAttributes(e.Object);
      // For a click or select, Session is that of the avatar who clicked and SenderName its name,
      // so they go to the avatar attributes and VW_OBJECT_SESSION keeps its old value.
      IntSet(VW_AVATAR_SESSION, e.Session);
      StringSet(VW_AVATAR_NAME, e.Message.SenderName);
      break;
    case WORLD_EVENT_CHAT:
    case WORLD_EVENT_WHISPER:
      IntSet(VW_CHAT_SESSION, e.Session);
      StringSet(VW_CHAT_MESSAGE, e.Message.Text);
      StringSet(VW_AVATAR_NAME, e.Message.SenderName);
      break;
    case WORLD_EVENT_WORLD_ATTRIBUTES:
      SdkWorldInfoToAttributes(e.World);
      break;
    default:
      break;
  }
}

// The listed kinds are returned unchanged, which relies on their values being equal to the SDK's
// event numbers. A new kind needs a case here as well as in SdkEventAttributesSet, or dispatch
// ignores it.
int SdkEventNumber(int kind) {
  switch (kind) {
    case WORLD_EVENT_AVATAR_ADD:
    case WORLD_EVENT_AVATAR_CHANGE:
    case WORLD_EVENT_AVATAR_DELETE:
    case WORLD_EVENT_CELL_BEGIN:
    case WORLD_EVENT_CELL_OBJECT:
    case WORLD_EVENT_CELL_END:
    case WORLD_EVENT_CHAT:
    case WORLD_EVENT_OBJECT_ADD:
    case WORLD_EVENT_OBJECT_DELETE:
    case WORLD_EVENT_WORLD_ATTRIBUTES:
    case WORLD_EVENT_WORLD_DISCONNECT:
    case WORLD_EVENT_OBJECT_CLICK:
    case WORLD_EVENT_OBJECT_SELECT:
      return kind;
    case WORLD_EVENT_WHISPER:
      return VW_EVENT_CHAT;
    default:
      return -1;
  }
}

bool SdkEventDispatch(const WORLD_EVENT &event) {
  int number = SdkEventNumber(event.Kind);
  if (number < 0) return false;
  // The attributes must be in place before the handler runs, since a handler takes no arguments
  // and reads everything from the store.
  SdkEventAttributesSet(event);
  VW_EVENT_HANDLER handler = mEventHandlers[number];
  if (!handler) return false;
  handler();
  return true;
}

VW_CALLBACK_HANDLER SdkCallbackHandler(int callback) {
  if (callback < 0 || callback >= VW_MAX_CALLBACK) return nullptr;
  return mCallbackHandlers[callback];
}

bool SdkCallbackDispatch(int callback, int rc) {
  VW_CALLBACK_HANDLER handler = SdkCallbackHandler(callback);
  if (!handler) return false;
  handler(rc);
  return true;
}

// Starts from a default object, so the skipped stamp fields keep their defaults whatever the
// attributes hold.
void SdkObjectFromAttributes(WORLD_OBJECT *o) {
  *o = WORLD_OBJECT();
  for (const WORLD_FIELD<WORLD_OBJECT> &f : kWorldObjectFields) {
    if (f.Uses & WORLD_FIELD_STAMP) continue;  // the server's alone
    if (f.Kind == WORLD_FIELD_INT)
      o->*f.Int = mAttributeInts[f.Attribute];
    else
      o->*f.Text = mAttributeStrings[f.Attribute];
  }
}

// Only numbering and stamp fields are written back; the other object attributes stay as the caller
// set them for the request.
void SdkObjectResultToAttributes(const WORLD_OBJECT &o) {
  for (const WORLD_FIELD<WORLD_OBJECT> &f : kWorldObjectFields) {
    if (f.Uses & (WORLD_FIELD_NUMBERING | WORLD_FIELD_STAMP)) FieldToAttribute(f, o);
  }
}

void SdkWorldInfoToAttributes(const WORLD_INFO &info) {
  StringSet(VW_WORLD_NAME, info.Name);
  IntSet(VW_WORLD_CARETAKER_CAPABILITY, info.Caretaker ? 1 : 0);
  IntSet(VW_WORLD_SIZE, info.Size);
}

// Sets just these six members; the rest of *m is left as the caller had it.
void SdkConsoleFromAttributes(WORLD_MESSAGE *m) {
  m->Red = mAttributeInts[VW_CONSOLE_RED];
  m->Green = mAttributeInts[VW_CONSOLE_GREEN];
  m->Blue = mAttributeInts[VW_CONSOLE_BLUE];
  m->Bold = mAttributeInts[VW_CONSOLE_BOLD] != 0;
  m->Italics = mAttributeInts[VW_CONSOLE_ITALICS] != 0;
  m->Text = mAttributeStrings[VW_CONSOLE_MESSAGE];
}

// Going through the 16-bit signed type restores the sign of each half: 0xFFFF0002 splits into X -1
// and Z 2.
void SdkCellIteratorSplit(int value, int *cellX, int *cellZ) {
  uint32_t bits = static_cast<uint32_t>(value);
  *cellX = static_cast<int16_t>(static_cast<uint16_t>(bits >> 16));
  *cellZ = static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFFu));
}

int SdkCellIteratorMake(int cellX, int cellZ) {
  // Z is masked because a negative one has its upper bits set and would overwrite X. X -1 and Z 2
  // make 0xFFFF0002, which is -65534 as an int. Each coordinate must lie in -32768 to 32767 to
  // survive the round trip.
  uint32_t bits = ((static_cast<uint32_t>(cellX) & 0xFFFFu) << 16) |
                  (static_cast<uint32_t>(cellZ) & 0xFFFFu);
  return static_cast<int>(bits);
}
