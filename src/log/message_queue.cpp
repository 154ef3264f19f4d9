#include "log/message_queue.h"

#include <cstdarg>
#include <cstdio>

#include "log/log.h"
#include "util/str.h"
#include "vw_sdk.h"

LinkedList<MessageInfo> mMessageQueue;

static const char *const kMissingStatement =
    "A statement in this sentence is missing from the language file, or the language filename is "
    "invalid.";

// The bot's console colour: only the component sent as attribute 331 is set.
static const uint32_t kConsoleColor = 255;

// Formatting bound of every queued text: at most 254 characters.
static const size_t kFormatBound = 255;

MessageInfo::MessageInfo(int32_t session, uint32_t type, uint32_t color, const char *text)
    : next(nullptr), prev(nullptr), Session(session), Type(type), Color(color), Text() {
  StrCopy(Text, text, sizeof Text);
}

void TerrainCacheConsoleMessage(int session, const char *format, ...) {
  char text[256] = "";
  va_list args;
  va_start(args, format);
  vsnprintf(text, kFormatBound, format, args);
  va_end(args);

  // A missing language entry alone would reach the user as a bare "|".
  const char *body = StrCompare(text, "|") == 0 ? kMissingStatement : text;

  char prefixed[256] = "";
  snprintf(prefixed, kFormatBound, "Tolvane:\t%s", body);

  DebugLogWrite(DEBUG_CACHE, "%s %d \"%s\"", "TerrainCacheConsoleMessage", session, prefixed);
  mMessageQueue.AddTail(new MessageInfo(session, MESSAGE_CONSOLE, kConsoleColor, prefixed));
}

int MessageQueueProcess(void) {
  if (mMessageQueue.Count == 0) return 0;
  for (int sent = 0; sent < MESSAGE_QUEUE_BATCH && mMessageQueue.Head; ++sent) {
    // The entry stays at the head while its send runs handlers that may append behind it.
    MessageInfo *head = mMessageQueue.Head;
    MessageSend(*head);
    mMessageQueue.Remove(head);
  }
  return mMessageQueue.Count;
}

void MessageSend(const MessageInfo &message) {
  switch (message.Type) {
    case MESSAGE_WHISPER:
      vw_whisper(message.Session, message.Text);
      break;
    case MESSAGE_SAY:
      vw_say(message.Text);
      break;
    case MESSAGE_CONSOLE:
      vw_bool_set(VW_CONSOLE_BOLD, 0);
      vw_bool_set(VW_CONSOLE_ITALICS, 0);
      vw_int_set(VW_CONSOLE_RED, (message.Color >> 16) & 0xFF);
      vw_int_set(VW_CONSOLE_GREEN, (message.Color >> 8) & 0xFF);
      vw_int_set(VW_CONSOLE_BLUE, message.Color & 0xFF);
      vw_string_set(VW_CONSOLE_MESSAGE, message.Text);
      vw_console_message(message.Session);
      break;
    default:
      break;
  }
  vw_wait(0);
}
