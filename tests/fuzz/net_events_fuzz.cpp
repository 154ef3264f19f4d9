// Fuzz target: a hostile world server as the SDK over TCP sees it. Arbitrary bytes arrive in two
// reads and go down the SDK's own path: framing at the client's line limit, decoding, the world
// event each line stands for, and dispatch with every handler installed, each handler reading the
// attributes a bot reads. Nothing may crash or read out of bounds; replies change nothing here.
#include <cstdint>
#include <string>

#include "sdk/common/sdk_common.h"
#include "worldsim/protocol/protocol.h"

namespace {

// What a bot's handler does: read every attribute, the data ones by their length.
void ReadAttributes() {
  for (int a = 0; a < VW_MAX_ATTRIBUTE; a++) {
    volatile int value = vw_int(static_cast<VW_ATTRIBUTE>(a));
    value = vw_bool(static_cast<VW_ATTRIBUTE>(a));
    unsigned int length = 0;
    const char *data = vw_data(static_cast<VW_ATTRIBUTE>(a), &length);
    volatile char last = length > 0 ? data[length - 1] : vw_string(static_cast<VW_ATTRIBUTE>(a))[0];
    (void)last;
  }
}

void Take(PROTO_LINE_READER *reader) {
  std::string line;
  PROTO_RC rc;
  while ((rc = ProtocolLineReaderNext(reader, &line)) != PROTO_NEED_MORE) {
    if (rc != PROTO_OK) continue;
    PROTO_MESSAGE message;
    std::string error;
    if (ProtocolMessageDecode(line, &message, &error) != PROTO_OK) continue;
    WORLD_EVENT event;
    if (ProtocolEventToWorld(message, &event)) {
      SdkEventDispatch(event);
    } else if (message.Kind == PROTO_KIND_REPLY) {
      // An object request's verdict: its numbers are set before the result callback runs.
      SdkObjectResultToAttributes(message.Object);
      SdkCallbackDispatch(VW_CALLBACK_OBJECT_RESULT, message.Rc);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SdkCommonReset();
  for (int e = 0; e < VW_MAX_EVENT; e++) {
    vw_event_set(static_cast<VW_EVENT_ATTRIBUTE>(e), ReadAttributes);
  }
  vw_callback_set(VW_CALLBACK_OBJECT_RESULT, [](int) { ReadAttributes(); });
  PROTO_LINE_READER reader;
  reader.Limit = PROTO_MAX_REPLY_LINE;
  const char *bytes = reinterpret_cast<const char *>(data);
  size_t half = size / 2;
  ProtocolLineReaderFeed(&reader, bytes, half);
  Take(&reader);
  ProtocolLineReaderFeed(&reader, bytes + half, size - half);
  Take(&reader);
  return 0;
}
